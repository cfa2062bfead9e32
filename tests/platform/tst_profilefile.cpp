/*
 * Checks the reading and writing of ini settings through ProfileFile, on real files in the folder
 * a TestEnv gives each test. A test either lets ProfileFile make the file or puts exact bytes
 * there first, then compares what the typed readers return and, where that proves too little, the
 * bytes or the inode of the file. Two objects often stand on the same path, because a value has to
 * travel through the file and not through one object's memory. The tests share no state, so their
 * order does not matter.
 */
#include "platform/settings/ProfileFile.h"
#include "platform/text/Gbk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProfileFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysIgnoreCase_data();
    void keysIgnoreCase();
    void booleans_data();
    void booleans();
    void writeVisibleToSecondReader();
    void chineseRoundTrip();
    void gbkFileIsRead();
    void missingAndMalformedFiles();
    void writeKeepsLayoutAndSpelling();
    void unchangedValueLeavesTheFile();
    void everyChangeOfTheFileIsRead();
};

// Opening for writing empties an existing file but keeps its inode, so a second call is a rewrite
// in place, unlike a replacement by rename. The bytes go out with their line ends untouched, and
// the QFile closes on return, so the next read finds the whole content.
static void writeRaw(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void TestProfileFile::keysIgnoreCase_data()
{
    QTest::addColumn<QString>("writeSection");
    QTest::addColumn<QString>("writeKey");
    QTest::addColumn<QString>("readSection");
    QTest::addColumn<QString>("readKey");
    QTest::newRow("log viewer and others") << "control" << "log" << "Control" << "Log";
    QTest::newRow("tip window") << "application" << "everyday" << "Application" << "EVERYDAY";
    QTest::newRow("connection dialog") << "DATABASE" << "UserName" << "database" << "USERNAME";
}

void TestProfileFile::keysIgnoreCase()
{
    QFETCH(QString, writeSection);
    QFETCH(QString, writeKey);
    QFETCH(QString, readSection);
    QFETCH(QString, readKey);
    TestEnv env;
    ProfileFile writer(env.path("ini/tiq2000.ini"));
    QVERIFY(writer.writeString(writeSection, writeKey, "v1"));
    // A second object on the same path has nothing in memory, so "v1" can come from the file
    // alone.
    ProfileFile reader(env.path("ini/tiq2000.ini"));
    QCOMPARE(reader.readString(readSection, readKey, "default"), QString("v1"));
    // Writing under the other spelling replaces the value instead of adding a second key.
    QVERIFY(reader.writeString(readSection, readKey, "v2"));
    // One entry proves two things: no second key was added, and the first spelling stayed. In the
    // first row the list is still "log" after the write to "Log".
    QCOMPARE(writer.readSection(writeSection), QStringList{writeKey});
    QCOMPARE(writer.readString(writeSection, writeKey, "default"), QString("v2"));
}

// A number is true unless it is zero, whatever the default. Text that is no number, an empty value
// and a missing key all fall back to the default, so their two expected columns differ: "abc"
// gives false with default false and true with default true.
void TestProfileFile::booleans_data()
{
    QTest::addColumn<QString>("stored");   // "<missing>" for no key at all
    QTest::addColumn<bool>("whenDefaultFalse");
    QTest::addColumn<bool>("whenDefaultTrue");
    QTest::newRow("1") << "1" << true << true;
    QTest::newRow("0") << "0" << false << false;
    QTest::newRow("5") << "5" << true << true;
    QTest::newRow("-1") << "-1" << true << true;
    QTest::newRow("abc") << "abc" << false << true;
    QTest::newRow("empty") << "" << false << true;
    QTest::newRow("missing") << "<missing>" << false << true;
}

void TestProfileFile::booleans()
{
    QFETCH(QString, stored);
    QFETCH(bool, whenDefaultFalse);
    QFETCH(bool, whenDefaultTrue);
    TestEnv env;
    ProfileFile ini(env.path("ini/tiq2000.ini"));
    // Makes the file and its section exist in the "<missing>" row too, so that row tests an absent
    // key and not an absent file.
    QVERIFY(ini.writeString("Control", "Other", "x"));
    if (stored != "<missing>")
        QVERIFY(ini.writeString("Control", "Mutex", stored));
    QCOMPARE(ini.readBool("Control", "Mutex", false), whenDefaultFalse);
    QCOMPARE(ini.readBool("Control", "Mutex", true), whenDefaultTrue);
    // Read back as text, to pin the stored form to 1 and 0; readBool would also accept other
    // numbers.
    QVERIFY(ini.writeBool("Control", "Written", true));
    QCOMPARE(ini.readString("Control", "Written", ""), QString("1"));
    QVERIFY(ini.writeBool("Control", "Written", false));
    QCOMPARE(ini.readString("Control", "Written", ""), QString("0"));
}

void TestProfileFile::writeVisibleToSecondReader()
{
    TestEnv env;
    ProfileFile a(env.path("ini/tiq2000.ini"));
    ProfileFile b(env.path("ini/tiq2000.ini"));
    // This read comes before the file exists and yields the default. It must not make b remember
    // the absence: after a's write the same call has to give 345.
    QCOMPARE(b.readInteger("Splash", "Width", 344), 344);
    QVERIFY(a.writeInteger("Splash", "Width", 345));
    QCOMPARE(b.readInteger("Splash", "Width", 344), 345);
    QVERIFY(b.writeInteger("Splash", "Height", 300));
    QCOMPARE(a.readInteger("Splash", "Height", 233), 300);
    // Width was written by a and Height by b. Width still being 345 shows that b's write added its
    // key to the file's present content instead of putting back an older state.
    QCOMPARE(a.readInteger("Splash", "Width", 344), 345);
}

void TestProfileFile::chineseRoundTrip()
{
    TestEnv env;
    ProfileFile ini(env.path("ini/tiq2000.ini"));
    const QString title = QStringLiteral("岚拓礼品店管理系统2018");
    QVERIFY(ini.writeString("Control", "AppTitle", title));
    QVERIFY(ini.writeString("应用甲", "GridColor", "1"));
    QCOMPARE(ProfileFile(ini.fileName()).readString("control", "apptitle", ""), title);
    QCOMPARE(ini.readBool("应用甲", "gridcolor", false), true);
    // Reading back through the same class would pass with whatever encoding it both writes and
    // reads, so the bytes are looked at as well.
    QFile f(ini.fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(Gbk::isValidUtf8(f.readAll()));   // written as UTF-8
}

// A key written with the value it already holds leaves the file as it is (each write replaces
// the file); another value, or the same value under another key, is written.
void TestProfileFile::unchangedValueLeavesTheFile()
{
    TestEnv env;
    ProfileFile ini(env.path("ini/tiq2000.ini"));
    QVERIFY(ini.writeBool("DATABASE", "StartOnServer", false));
    // A write that puts a new file in place gives the path another inode, while a skipped write
    // keeps the old one. The lambda returns 0 when stat fails, which is ruled out right after the
    // first call.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(ini.fileName()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t first = inode();
    QVERIFY(first != 0);
    // The key must be matched without regard to case before the values are compared, or this would
    // count as a change.
    QVERIFY(ini.writeBool("database", "startonserver", false));
    QCOMPARE(inode(), first);
    QVERIFY(ini.writeBool("DATABASE", "StartOnServer", true));
    QVERIFY(inode() != first);
    QCOMPARE(ini.readBool("DATABASE", "StartOnServer", false), true);
    QVERIFY(ini.writeBool("DATABASE", "Other", true));
    QCOMPARE(ini.readBool("DATABASE", "Other", false), true);
}

void TestProfileFile::gbkFileIsRead()
{
    TestEnv env;
    const QString file = env.path("ini/old.ini");
    QDir().mkpath(env.path("ini"));
    const QString text = QStringLiteral("[Control]\r\nInfoPlat=资源中心\r\n[Login]\r\n"
                                        "UserName=系统管理员\r\n");
    bool ok = false;
    // Nothing in the file names its encoding and the constructor gets just a path, so the reader
    // has to tell GBK from UTF-8 by the bytes.
    writeRaw(file, Gbk::fromUnicode(text, &ok));
    QVERIFY(ok);
    ProfileFile ini(file);
    QCOMPARE(ini.readString("Control", "InfoPlat", ""), QStringLiteral("资源中心"));
    QCOMPARE(ini.readString("login", "username", ""), QStringLiteral("系统管理员"));
}

void TestProfileFile::missingAndMalformedFiles()
{
    TestEnv env;
    ProfileFile missing(env.path("ini/none.ini"));
    QCOMPARE(missing.readInteger("Splash", "Width", 344), 344);
    QCOMPARE(missing.readString("Splash", "FileName", "x"), QString("x"));
    QVERIFY(!missing.sectionExists("Splash"));

    QDir().mkpath(env.path("ini"));
    const QString file = env.path("ini/bad.ini");
    // Holds a line outside a section, a key without a name, a header without its closing bracket,
    // a proper section with a value that is no number, and bytes that are not valid UTF-8.
    writeRaw(file, QByteArray("garbage without sections\n=novalue\n[Splash\nWidth=12\n"
                              "[Splash]\nWidth=abc\nHeight= 300 \n\xff\xfe\x00\x01"));
    ProfileFile bad(file);
    // Neither the 12 under the unclosed header nor the "abc" may come out, so the default 344
    // does.
    QCOMPARE(bad.readInteger("Splash", "Width", 344), 344);
    // The value is stored as " 300 "; the blanks around it must not turn it into a non-number,
    // which would give 233.
    QCOMPARE(bad.readInteger("Splash", "Height", 233), 300);
    // Writing into a malformed file keeps what was there and adds the key.
    QVERIFY(bad.writeInteger("Splash", "Width", 400));
    QCOMPARE(bad.readInteger("Splash", "Width", 344), 400);
    QCOMPARE(bad.readInteger("Splash", "Height", 233), 300);
}

void TestProfileFile::writeKeepsLayoutAndSpelling()
{
    TestEnv env;
    QDir().mkpath(env.path("ini"));
    const QString file = env.path("ini/tiq2000.ini");
    writeRaw(file, "; settings\n[Control]\nMutex=0\n\n[Splash]\nDisplay=1\n");
    ProfileFile ini(file);
    // The four writes cover the places a value can go: over an existing one, with the key's old
    // spelling kept; at the end of a section, before its blank line; into a new section at the end
    // of the file; and with an equals sign inside the value.
    QVERIFY(ini.writeBool("CONTROL", "mutex", true));
    QVERIFY(ini.writeString("control", "StartOpen", "1"));
    QVERIFY(ini.writeString("Outlook", "visible", "0"));
    QVERIFY(ini.writeString("Splash", "FileName", "a=b"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QString("; settings\n[Control]\nMutex=1\nStartOpen=1\n\n[Splash]\nDisplay=1\n"
                     "FileName=a=b\n\n[Outlook]\nvisible=0\n"));
    // Just the first equals sign divides key from value, so "FileName=a=b" reads as "a=b".
    QCOMPARE(ini.readString("splash", "filename", ""), QString("a=b"));
    QVERIFY(ini.deleteKey("Control", "STARTOPEN"));
    QVERIFY(!ini.valueExists("Control", "StartOpen"));
    QVERIFY(ini.eraseSection("splash"));
    QCOMPARE(ini.readSections(), (QStringList{"Control", "Outlook"}));
}

// Reads are served from the lines last read while the file stands unchanged; whoever changes it,
// and however quickly, the next read sees the change.
void TestProfileFile::everyChangeOfTheFileIsRead()
{
    TestEnv env;
    QVERIFY(QDir().mkpath(env.path("ini")));
    const QString path = env.path("ini/tiq2000.ini");
    // Made before the file exists and used for the reads of the whole test, so lines kept too long
    // by this one object would show.
    ProfileFile ini(path);
    const auto value = [&] { return ini.readString("Grid", "Color", "none"); };

    // Rewritten in place, at once and at the same length, twice over: the file's times may
    // not move between the two writes.
    writeRaw(path, "[Grid]\nColor=1\n");
    QCOMPARE(value(), QString("1"));
    writeRaw(path, "[Grid]\nColor=2\n");
    QCOMPARE(value(), QString("2"));

    // Read when the change is old, then rewritten in place at the same length.
    QTest::qSleep(80);
    // Two reads after the pause give the object the chance to settle on its kept lines; the
    // rewrite that follows must still be noticed.
    QCOMPARE(value(), QString("2"));
    QCOMPARE(value(), QString("2"));
    writeRaw(path, "[Grid]\nColor=3\n");
    QCOMPARE(value(), QString("3"));

    // Our own write, then another program's replacing the file.
    QVERIFY(ProfileFile(path).writeString("Grid", "Color", "4"));
    QCOMPARE(value(), QString("4"));
    // QFile::rename does not overwrite an existing target, so the old file has to go first. The
    // read in between checks that a vanished file gives the default and not the kept value.
    QVERIFY(QFile::remove(path));
    QCOMPARE(value(), QString("none"));
    QFile other(env.path("ini/other.ini"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[Grid]\r\nColor=5\r\n");
    other.close();
    QVERIFY(QFile::rename(other.fileName(), path));
    QCOMPARE(value(), QString("5"));

    // A failed write leaves the file and what is read as they were.
    QTest::qSleep(80);
    QCOMPARE(value(), QString("5"));
    // Without write permission on the folder no new file can be made in it, which is what a write
    // that replaces the file needs.
    QVERIFY(QFile::setPermissions(env.path("ini"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool written = ini.writeString("Grid", "Color", "6");
    // Restored before the next check, since a failing check leaves the test at once and the folder
    // would stay locked for the clean-up.
    QVERIFY(QFile::setPermissions(env.path("ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner));
    // Root is not bound by permission bits, so there the write may succeed and the last comparison
    // then expects 6 instead of 5.
    if (::geteuid() != 0)
        QVERIFY(!written);
    QCOMPARE(value(), written ? QString("6") : QString("5"));
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
