// The dialog's seal as a job and what it holds beyond the template: its form and the form's
// lengths, a design put back from a file, the styles of 更多样式… and the one rule of the colour
// that both windows show.

#include "design/Refusal.h"
#include "editor/FormDlg.h"
#include "editor/MoreStylesDlg.h"
#include "editor/SealDlg.h"
#include "editor/platform/Services.h"
#include "export/SealOutput.h"
#include "render/surface/Picture.h"

#include <QJsonDocument>
#include <QPainter>
#include <QRadioButton>

namespace editor {

using namespace seal;

using namespace design;

using namespace output;

RenderJob CSealDlg::DesignJob() const {
    RenderJob job;
    job.settings = static_cast<const SealSettings&>(*this);
    job.extras = m_extras;
    job.millimetres = m_millimetres;
    job.form = m_form;
    return job;
}

RenderJob CSealDlg::CurrentJob() const {
    RenderJob job = DesignJob();
    if (!job.millimetres) {
        return job;
    }
    // Resolving measures the faces, and one redraw asks for the job up to three times (the
    // exact image, a dense screen's, the layout check): once per design is enough.
    // The design names its centre picture by file; the picture read from it is part of it too
    // (a file chosen again after it changed on disk).
    QByteArray design = QJsonDocument(DesignOfJob(job)).toJson(QJsonDocument::Compact);
    if (job.extras.centreImage) {
        design += QByteArray::number(static_cast<qulonglong>(job.extras.centreImage->hash));
    }
    if (m_resolved && m_resolved->design == design) {
        return m_resolved->job;
    }
    if (job.form) {
        // A text the form needs and the user has not typed yet: the seal shows without it.
        for (const auto& [key, what] : job.form->needs) {
            const std::string k = key;
            CString& text = k == "main-text"   ? job.settings.m_strMainText
                            : k == "sub-text1" ? job.settings.m_strSubText1
                            : k == "sub-text2" ? job.settings.m_strSubText2
                                               : job.extras.bottomText;
            if (text.IsEmpty()) {
                text = CString(" ");
            }
        }
    }
    const std::optional<design::Refusal> problem = ResolveMillimetres(job);
    m_resolved = Resolved{design, job, problem ? design::InChinese(*problem) : QString()};
    return job;
}

QString CSealDlg::ResolveProblem() const {
    CurrentJob();
    return m_resolved ? m_resolved->problem : QString();
}

QImage CSealDlg::FormImage(int side) const {
    RenderJob job = CurrentJob();
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!job.diameterMm) {
        return image;
    }
    // Whole pixels per inch that fit the seal's larger side in nineteen twentieths of the image.
    const double larger =
        std::max(*job.diameterMm,
                 m_millimetres && m_millimetres->height ? *m_millimetres->height : *job.diameterMm);
    job.dpi = std::max(1, static_cast<int>(std::floor(side * 0.95 / larger * 25.4)));
    std::string error;
    const std::optional<OutputGeometry> geometry = GeometryFor(job, &error);
    if (!geometry) {
        return image;
    }
    const QImage seal = RenderRaster(job, *geometry);
    QPainter painter(&image);
    painter.drawImage((side - seal.width()) / 2, (side - seal.height()) / 2, seal);
    return image;
}

QImage CSealDlg::SharpPreview(double devicePixelRatio) const {
    if (m_form || m_millimetres) {
        QImage image =
            FormImage(static_cast<int>(std::lround(CSealRenderer::kImageSize * devicePixelRatio)));
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    }
    RenderJob job = CurrentJob();
    OutputGeometry geometry;
    geometry.scale = devicePixelRatio;
    geometry.side = static_cast<int>(std::lround(CSealRenderer::kImageSize * devicePixelRatio));
    geometry.pixelRules = false;
    QImage image = RenderRaster(job, geometry);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void CSealDlg::OnMoreStyles() {
    CMoreStylesDlg styles(
        m_extras, m_nSealSize,
        [this] {
            ShowColorRule();
            RefreshSeal();
        },
        this, m_form);
    CheckLayoutNow();
    styles.ShowLayoutWarnings(m_layoutWarnings);
    styles.ShowFaceNotices(m_faceNotices);
    m_openStyles = &styles;
    styles.exec();
    m_openStyles = nullptr;
}

// One rule for the colour, seen in both windows: while a colour chosen in 更多样式… rules, none
// of 红色/蓝色/紫色 is shown selected; choosing one of them, or 用印章颜色, returns to the
// seal's colours, with the button that was selected before. The buttons change without a
// notice, as the exchange writes them.
void CSealDlg::ShowColorRule() {
    const bool custom = m_extras.color.has_value();
    if (custom == m_colorIndexHidden) {
        return;
    }
    if (custom) {
        m_colorIndexBeforeCustom = m_nColor;
    } else if (m_nColor < 0 || m_nColor > 2) {
        m_nColor = m_colorIndexBeforeCustom; // the exchange read no selected button meanwhile
    }
    m_colorIndexHidden = custom;
    for (int id = 1020; id <= 1022; ++id) {
        if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id))) {
            radio->setAutoExclusive(false);
            radio->setChecked(!custom && id - 1020 == m_nColor);
            radio->setAutoExclusive(true);
        }
    }
}

void CSealDlg::InstallColorRule() {
    for (int id = 1020; id <= 1022; ++id) {
        if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id))) {
            // After the button's own handler has read it: a chosen colour gives way.
            connect(radio, &QRadioButton::clicked, this, [this] {
                if (m_extras.color) {
                    m_extras.color.reset();
                    m_colorIndexHidden = false;
                    RefreshSeal();
                }
            });
        }
    }
}

void CSealDlg::OnChooseForm() {
    const auto text = [](const CString& s) { return s.ToQString(); };
    CFormDlg chooser(
        this, m_form,
        {text(m_strMainText), text(m_strSubText1), text(m_strSubText2), text(m_extras.bottomText)},
        m_formTexts);
    if (chooser.exec() != QDialog::Accepted) {
        return;
    }
    m_formTexts = chooser.Kept();
    const CFormDlg::Texts t = chooser.ChosenTexts();
    UseForm(chooser.Form(), t.main, t.subText1, t.subText2, t.bottom);
}

void CSealDlg::UseForm(const SealForm* form, const QString& mainText, const QString& subText1,
                       const QString& subText2, const QString& bottomText) {
    const auto bytes = [](const QString& s) { return CString::FromUtf8(s.toStdString()); };
    // The seal's colour, its cut, its wear and its anti-counterfeit details are the user's,
    // whatever the form.
    const int colorIndex = m_nColor;
    const SealExtras kept = m_extras;
    if (form) {
        SealSettings settings;
        SealExtras extras;
        StartFromForm(*form, settings, extras);
        static_cast<SealSettings&>(*this) = settings;
        m_extras = extras;
        m_millimetres = form->design;
    } else {
        m_extras = SealExtras{};
        m_millimetres.reset();
    }
    m_form = form;
    m_nColor = colorIndex;
    m_extras.color = kept.color;
    m_extras.cut = kept.cut;
    m_extras.wear = kept.wear;
    m_extras.wearSeed = kept.wearSeed;
    // So are the anti-counterfeit details (a form lays out their lengths).
    m_extras.securityLines = kept.securityLines;
    m_extras.securitySeed = kept.securitySeed;
    m_extras.securityLinesOverText = kept.securityLinesOverText;
    m_extras.microText = kept.microText;
    m_extras.centreImageFile = kept.centreImageFile;
    m_extras.centreImage = kept.centreImage;
    m_extras.centreImageKeepColours = kept.centreImageKeepColours;
    m_strMainText = bytes(mainText);
    m_strSubText1 =
        form && form->joinSubText1 ? CString::FromUtf8(form->fixedSubText1) : bytes(subText1);
    m_strSubText2 = bytes(subText2);
    m_extras.bottomText = bytes(bottomText);
    ShowSettings();
}

void CSealDlg::UseDesign(const RenderJob& job) {
    static_cast<SealSettings&>(*this) = job.settings;
    m_extras = job.extras;
    m_form = job.form;
    m_millimetres = job.millimetres;
    ShowSettings();
}

void CSealDlg::ShowSettings() {
    UpdateData(FALSE);
    ShowWhatTheFormDecides();
    ShowColorRule();
    for (const SpinFieldPair& pair : SpinFieldPairs()) {
        GetDlgItemAs<CSpinButtonCtrl>(pair.spinId)->SetPos(this->*pair.setting);
    }
    RefreshSeal();
}

} // namespace editor
