/*
 * Checks that saving a bitmap as BMP either leaves one complete file or reports the cause and
 * leaves the folder as it was. The fixture gives each of its tests a fresh temporary folder and a
 * 198 x 198 bitmap; a test prepares the target path, calls the save, then compares the error, the
 * bytes on disk and the folder's listing. Tests without the fixture cover a full device, a null
 * bitmap and the naming of files.
 */
#include "export/BmpFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace output;

namespace {

class BmpFileTest : public ::testing::Test {
  protected:
    BmpFileTest() {
        QImage image(198, 198, QImage::Format_RGB32);
        image.fill(Qt::red);
        bitmap = new BitmapObject(image);
    }
    ~BmpFileTest() override { DeleteObject(bitmap); }
    std::string Path(const char* name) const {
        return dir.filePath(QString::fromUtf8(name)).toStdString();
    }
    // Hidden entries are listed too, so a temporary file left behind under a dotted name fails the
    // comparison.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QByteArray Read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void Write(const std::string& path, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    HBITMAP bitmap;
};

TEST_F(BmpFileTest, WritesAWholeFileAndReplacesAnOldOne) {
    const std::string path = Path("印章.bmp");
    Write(path, "old");
    FileError error;
    ASSERT_TRUE(SaveBitmapToFile(bitmap, path, &error)) << error.reason;
    // A row of 198 pixels at 3 bytes is 594, padded to 596 for a multiple of four; 596 * 198 rows
    // + 54 bytes of headers = 118062.
    EXPECT_EQ(Read(path).size(), 118062);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("印章.bmp")});
}

TEST_F(BmpFileTest, MissingFolderFailsAndCreatesNothing) {
    FileError error;
    EXPECT_FALSE(SaveBitmapToFile(bitmap, Path("nowhere/seal.bmp"), &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.reason, "No such file or directory");
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(BmpFileTest, ReadOnlyFileIsKeptAsItWas) {
    const std::string path = Path("kept.bmp");
    Write(path, "precious");
    ::chmod(path.c_str(), 0444);
    FileError error;
    // The folder stays writable, so renaming a new file over this one would succeed; the file's
    // own mode has to stop the save.
    EXPECT_FALSE(SaveBitmapToFile(bitmap, path, &error));
    EXPECT_EQ(error.code, EACCES);
    EXPECT_EQ(Read(path), QByteArray("precious"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("kept.bmp")});
}

TEST_F(BmpFileTest, FolderWhereTheFileShouldBeIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("seal.bmp")));
    FileError error;
    EXPECT_FALSE(SaveBitmapToFile(bitmap, Path("seal.bmp"), &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("seal.bmp")});
}

TEST(BmpFile, FullDiskIsReported) {
    QImage image(198, 198, QImage::Format_RGB32);
    image.fill(Qt::white);
    FileError error;
    // /dev/full opens normally and fails writes with ENOSPC, so the error has to come from
    // writing, not from opening.
    EXPECT_FALSE(SaveImageToBmp(image, "/dev/full", 24, &error));
    EXPECT_EQ(error.code, ENOSPC);
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)); // written into, never replaced
}

TEST(BmpFile, NullBitmapIsRefused) {
    FileError error;
    EXPECT_FALSE(SaveBitmapToFile(nullptr, "/tmp/never.bmp", &error));
    EXPECT_EQ(error.code, EINVAL);
}

TEST(BmpPathFor, AppendsTheExtensionOnlyWhenMissing) {
    EXPECT_EQ(BmpPathFor("/a/seal"), "/a/seal.bmp");
    EXPECT_EQ(BmpPathFor("/a/seal.bmp"), "/a/seal.bmp");
    EXPECT_EQ(BmpPathFor("/a/seal.BMP"), "/a/seal.BMP");
    EXPECT_EQ(BmpPathFor("/a/seal.Bmp"), "/a/seal.Bmp");
    // Another extension counts as part of the name and stays; bmp without a dot is a name too.
    EXPECT_EQ(BmpPathFor("/a/seal.png"), "/a/seal.png.bmp");
    EXPECT_EQ(BmpPathFor("bmp"), "bmp.bmp");
}

} // namespace
