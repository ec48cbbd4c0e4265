#pragma once
// The exchange steps between a dialog's controls and its members. Reading (saving) runs when
// pDX->m_bSaveAndValidate is TRUE, writing otherwise. A reading step that fails shows its
// prompt through AfxMessageBox and calls pDX->Fail().
//
// - DDX_Text, int: reads the first 31 bytes of the edit's text as rules::ParseInteger does;
//   failure: "请键入一个整数。", member unchanged. Writes "%d".
// - DDX_Text, CString: the whole text. Writing changes the control only where the text
//   differs.
// - DDX_CBString: reads the combo box's edit field; writes by selecting the first item that
//   begins with the value (letter case ignored), else by setting the edit field.
// - DDX_Check: 0/1. DDX_Radio: the index of the button that is on in the group that starts at
//   id (other kinds of control in the group are skipped), -1 when none is.
// - DDX_Control: binds the member to the control once.
// - DDV_MinMaxInt: reading only; outside [min, max] shows the range prompt; the value stays.
// - DDV_MaxChars: reading, more than n bytes shows the length prompt; then, both ways, the
//   edit is limited to n bytes.

#include "editor/platform/Dialog.h"
#include "render/surface/CString.h"

void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_Control(CDataExchange* pDX, int id, CStatic& control);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
