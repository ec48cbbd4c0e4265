/*
 * Moves values between a dialog's controls and its members in the direction held by the exchange
 * object. The DDX steps look up their control by id, which also records it as the last prepared
 * one. The DDV steps take no id: a failure puts the focus on that recorded control, and the length
 * limit goes to it, so a DDV step must directly follow the DDX step of its value. Fail leaves by
 * an exception, so nothing after it runs.
 */
#include "editor/platform/DataExchange.h"

#include "editor/platform/Services.h"
#include "render/seal/SettingsRules.h"

#include <QAbstractButton>
#include <QRadioButton>

using namespace seal;

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    CEdit* edit = pDX->PrepareEditCtrl(id);
    if (!edit) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        const std::optional<std::int32_t> number =
            rules::ParseInteger(CString::FromQString(edit->text()).Bytes());
        if (!number) {
            AfxMessageBox(pDX->m_pDlgWnd, QString::fromUtf8(rules::kPromptInteger));
            pDX->Fail();
        }
        // Fail does not return, so number holds a value here.
        value = *number;
    } else {
        const QString text = QString::number(value);
        // Equal text is left alone, which keeps the caret where the user has it. "007" with the
        // value 7 differs from "7" and is rewritten.
        if (edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(0); // a written field shows its beginning
        }
    }
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CEdit* edit = pDX->PrepareEditCtrl(id);
    if (!edit) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = CString::FromQString(edit->text());
    } else {
        const QString text = value.ToQString();
        if (edit->text() != text) {
            edit->setText(text);
            edit->setCursorPosition(0);
        }
    }
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
    auto* combo = qobject_cast<CComboBox*>(pDX->PrepareCtrl(id));
    if (!combo) {
        return;
    }
    // Writing "ab" with an item "ABC" in the list shows "ABC", and the next read stores that
    // longer text.
    if (pDX->m_bSaveAndValidate) {
        value = CString::FromQString(combo->GetWindowText());
    } else if (combo->SelectString(-1, value.ToQString()) < 0) {
        combo->SetWindowText(value.ToQString());
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    auto* button = qobject_cast<QAbstractButton*>(pDX->PrepareCtrl(id));
    if (!button) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = button->isChecked() ? 1 : 0;
    } else {
        button->setChecked(value != 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    pDX->PrepareCtrl(id);
    const auto& controls = pDX->m_pDlgWnd->Controls();
    std::size_t first = 0;
    while (first < controls.size() && controls[first].id != id) {
        ++first;
    }
    if (first == controls.size()) {
        return;
    }
    std::vector<QRadioButton*> group;
    for (std::size_t i = first; i < controls.size(); ++i) {
        // The control at first may carry the group mark itself, so only a later mark ends the
        // group.
        if (i > first && controls[i].groupStart) {
            break;
        }
        if (auto* radio = qobject_cast<QRadioButton*>(controls[i].widget)) {
            group.push_back(radio);
        }
    }
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (group[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        }
    } else {
        // A value that is no index in the group, such as -1, turns all its buttons off.
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Auto-exclusion would keep a button on when none is to be.
            group[i]->setAutoExclusive(false);
            group[i]->setChecked(static_cast<int>(i) == value);
        }
        for (QRadioButton* radio : group) {
            radio->setAutoExclusive(true);
        }
    }
}

void DDX_Control(CDataExchange* pDX, int id, CStatic& control) {
    // If id names no picture control, the member stays unbound and the next exchange tries again.
    if (!control.IsBound()) {
        control.Attach(qobject_cast<CPictureCtrl*>(pDX->PrepareCtrl(id)));
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) {
        return;
    }
    AfxMessageBox(pDX->m_pDlgWnd, QString::fromStdString(rules::RangePrompt(minVal, maxVal)));
    pDX->Fail();
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        AfxMessageBox(pDX->m_pDlgWnd, QString::fromStdString(rules::MaxCharsPrompt(nChars)));
        pDX->Fail();
    }
    // The flag is set only when the last control was found to be a CEdit, which makes the cast
    // valid.
    if (pDX->m_bEditLastControl) {
        static_cast<CEdit*>(pDX->m_lastControl)->LimitText(nChars);
    }
}
