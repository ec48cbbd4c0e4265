// The save command end to end, with the file dialog answered by a test double.

#include "editor/SaveFailure.h"
#include "editor/tests/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace editor;

namespace {

// Each test gets a fresh temporary directory on top of a newly opened dialog, so whatever
// Entries() lists was put there by that test or by the save it triggered.
class SaveSealTest : public SealDialogTest {
  protected:
    void Save() { dlg->GetDlgItemAs<QAbstractButton>(1035)->click(); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Hidden entries are listed too, so a temporary file left behind by a save would fail the
    // comparisons.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

struct NameCase {
    const char* chosen;
    const char* written;
};

class SaveNameTest : public SaveSealTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveNameTest, WritesThePreviewUnderTheFinalName) {
    files.answer = Path(QString::fromUtf8(GetParam().chosen));
    Save();
    const QString written = Path(QString::fromUtf8(GetParam().written));
    EXPECT_EQ(Entries(), QStringList{QString::fromUtf8(GetParam().written)});
    EXPECT_EQ(dlg->m_strPath, written);
    EXPECT_EQ(QFile(written).size(), 118062);
    const QImage saved = QImageReader(written).read();
    // QImage equality also compares pixel formats, so the image read back is converted first. A
    // failed read gives a null image, which cannot equal the preview.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), Preview());
    EXPECT_TRUE(prompts.texts.isEmpty()); // success is silent
    EXPECT_EQ(files.lastRequest.filter, QStringLiteral("*.bmp"));
    EXPECT_TRUE(files.lastRequest.overwritePrompt);
}

// Only a .bmp ending, in either case, is left alone. Any other ending is kept and added to, so
// "seal.png" becomes "seal.png.bmp" rather than "seal.bmp".
INSTANTIATE_TEST_SUITE_P(Names, SaveNameTest,
                         ::testing::Values(NameCase{"seal", "seal.bmp"},
                                           NameCase{"seal.bmp", "seal.bmp"},
                                           NameCase{"SEAL.BMP", "SEAL.BMP"},
                                           NameCase{"公章", "公章.bmp"},
                                           NameCase{"seal.png", "seal.png.bmp"}));

TEST_F(SaveSealTest, CancelChangesNothing) {
    // An empty optional is how the file dialog double reports a cancel.
    files.answer.reset();
    const int redraws = Redraws();
    Save();
    EXPECT_EQ(files.calls, 1);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_TRUE(dlg->m_strPath.isEmpty());
    EXPECT_EQ(Redraws(), redraws);
}

TEST_F(SaveSealTest, AnExistingFinalNameIsAskedAbout) {
    QFile old(Path("seal.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The chosen name lacks its extension, so a file dialog checking for "seal" would not notice
    // the existing seal.bmp. The question has to come after the name is completed.
    files.answer = Path("seal");
    prompts.answers = {IDNO};
    Save();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts[0].contains(Path("seal.bmp")));
    EXPECT_EQ(QFile(Path("seal.bmp")).size(), 3); // kept
    // The first save used up the queued no, so the second question needs its own answer.
    prompts.answers = {IDYES};
    Save();
    EXPECT_EQ(QFile(Path("seal.bmp")).size(), 118062);
    EXPECT_EQ(Entries(), QStringList{"seal.bmp"});
}

TEST_F(SaveSealTest, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    // The folder is never created, so the file cannot be opened. The empty listing below also
    // shows that the save did not create the folder itself.
    files.answer = Path("missing/seal");
    Save();
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts[0].contains(Path("missing/seal.bmp")));
    EXPECT_TRUE(prompts.texts[0].endsWith(QStringLiteral("：文件夹不存在")));
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(SaveSealTest, AFolderInTheWayIsNamedNeverOfferedForReplacing) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("seal.bmp"));
    files.answer = Path("seal");
    Save();
    // With no answers queued, a replace question would get yes and still be recorded, making two
    // texts here instead of one.
    ASSERT_EQ(prompts.texts.size(), 1); // no question, only the failure
    EXPECT_EQ(prompts.texts[0],
              QStringLiteral("无法保存“%1”：已有同名的文件夹").arg(Path("seal.bmp")));
    EXPECT_TRUE(QFileInfo(Path("seal.bmp")).isDir());
    EXPECT_EQ(Entries(), QStringList{"seal.bmp"});
}

TEST(SaveFailureReason, TheReasonsUsersMeetAreChinese) {
    for (int code : {ENOENT, ENOTDIR, EACCES, EPERM, ENOSPC, EDQUOT, EROFS, ENAMETOOLONG, EISDIR}) {
        const QString reason = SaveFailureReason(code);
        EXPECT_FALSE(reason.isEmpty()) << code;
        // A single Latin letter fails the check, so an English system message passed straight
        // through would be caught.
        EXPECT_FALSE(reason.contains(QRegularExpression("[A-Za-z]")))
            << code << reason.toStdString();
    }
    // Guards against one catch-all sentence serving both a full disk and a read-only one.
    EXPECT_NE(SaveFailureReason(ENOSPC), SaveFailureReason(EROFS));
}

TEST_F(SaveSealTest, AFieldThatFailedShowsItsSettingAgain) {
    // Emptying the field raises the one prompt. The preview and redraw count are taken after it,
    // so the later comparisons measure the save alone.
    TypeOver(1007, "");
    ASSERT_EQ(prompts.texts.size(), 1);
    const QImage before = Preview();
    const int redraws = Redraws();
    files.answer = Path("seal");
    Save();
    EXPECT_EQ(Edit(1007)->text(), QStringLiteral("90"));
    // Still one prompt: the save neither repeats the complaint about the field nor reports a
    // failure of its own.
    EXPECT_EQ(prompts.texts.size(), 1);
    EXPECT_EQ(Redraws(), redraws);
    EXPECT_EQ(Preview(), before);
    EXPECT_TRUE(QFile::exists(Path("seal.bmp")));
}

} // namespace
