// The input-method list and switch through the desktop's own tools: Fcitx 5 asked on its
// D-Bus controller with gdbus and switched with fcitx5-remote (or D-Bus), IBus through its
// program. The tools here are small scripts that answer as the real ones do.

#include "platform/ui/ImeEngines.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const GroupReply = "('us', [('keyboard-us', ''), ('pinyin', ''), ('wbx', 'us')])";

// A tool that logs its arguments to <name>.log and prints the reply for the method it is asked.
bool writeTool(const QString &folder, const QString &name, const QString &body)
{
    QFile f(folder + u'/' + name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
    f.write(body.toUtf8());
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString log(const QString &folder, const QString &name)
{
    QFile f(folder + u'/' + name + QStringLiteral(".log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class PathOnly
{
public:
    explicit PathOnly(const QString &folder) : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", folder.toLocal8Bit());
    }
    ~PathOnly() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

class TestImeEngines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseGroup_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("group") << QString::fromLatin1(GroupReply)
                               << QStringList{"keyboard-us", "pinyin", "wbx"};
        QTest::newRow("empty group") << "('us', @a(ss) [])" << QStringList{};
        QTest::newRow("quote in a name") << "('', [('my\\'im', '')])"
                                         << QStringList{"my\\'im"};
        QTest::newRow("no reply") << "" << QStringList{};
    }
    void parseGroup()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, names);
        QCOMPARE(ImeEngines::parseFcitxGroup(reply), names);
    }

    void fcitx_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::newRow("fcitx5-remote switches") << true;
        QTest::newRow("D-Bus switches") << false;
    }
    void fcitx()
    {
        QFETCH(bool, remote);
        QTemporaryDir dir;
        const QString bin = dir.path();
        QVERIFY(writeTool(bin, "gdbus",
                          QStringLiteral("case \"$*\" in\n"
                                         "*CurrentInputMethodGroup*) echo \"('Default',)\";;\n"
                                         "*InputMethodGroupInfo*) echo \"%1\";;\n"
                                         "*SetCurrentIM*) echo \"()\";;\n"
                                         "*) exit 1;;\nesac\n")
                              .arg(QString::fromLatin1(GroupReply))));
        if (remote)
            QVERIFY(writeTool(bin, "fcitx5-remote", QString()));
        PathOnly path(bin);
        QCOMPARE(ImeEngines::installed(), (QStringList{"keyboard-us", "pinyin", "wbx"}));
        QVERIFY(log(bin, "gdbus").contains("InputMethodGroupInfo 'Default'"));
        QVERIFY(ImeEngines::activate(QStringLiteral("pinyin")));
        if (remote)
            QCOMPARE(log(bin, "fcitx5-remote").trimmed(), QStringLiteral("-s pinyin"));
        else
            QVERIFY(log(bin, "gdbus").contains("SetCurrentIM 'pinyin'"));
        // A name the group does not hold is not Fcitx's, and there is no IBus here.
        QVERIFY(!ImeEngines::activate(QStringLiteral("anthy")));
    }

    void neither()
    {
        QTemporaryDir dir;
        // gdbus is there, but no Fcitx answers on the bus.
        QVERIFY(writeTool(dir.path(), "gdbus", QStringLiteral("exit 1\n")));
        PathOnly path(dir.path());
        QVERIFY(ImeEngines::installed().isEmpty());
        QVERIFY(!ImeEngines::activate(QStringLiteral("pinyin")));
    }

    void ibus()
    {
        QTemporaryDir dir;
        QVERIFY(writeTool(dir.path(), "ibus",
                          QStringLiteral("[ \"$1\" = list-engine ] && printf 'libpinyin\\nxkb:us::eng\\n'\n"
                                         "exit 0\n")));
        PathOnly path(dir.path());
        QCOMPARE(ImeEngines::installed(), (QStringList{"libpinyin", "xkb:us::eng"}));
        QVERIFY(ImeEngines::activate(QStringLiteral("libpinyin")));
        QVERIFY(log(dir.path(), "ibus").contains("engine libpinyin"));
    }
};

QTEST_GUILESS_MAIN(TestImeEngines)
#include "tst_imeengines.moc"
