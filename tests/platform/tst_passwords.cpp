/*
 * Checks two reversible ways of storing a password: EncodePassword() with its inverse
 * DecodePassword(), and XorPassword(), which undoes itself when applied a second time. The first
 * test runs the printable range through eight positions and collects the results in sets, so that
 * a collision shows as a set that is too small. The other two cover characters outside that range
 * and how a character's position affects the result.
 */
#include "platform/text/Passwords.h"

#include <QSet>
#include <QTest>

class TestPasswords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPrintableAtEveryPosition();
    void otherCharactersUntouched();
    void formsDifferFromPlainAndByPosition();
};

namespace {

bool allPrintable(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

} // namespace

void TestPasswords::everyPrintableAtEveryPosition()
{
    // usys_users.pwd is 8 characters wide: each printable character at each of its positions.
    for (int pos = 0; pos < 8; ++pos) {
        QSet<QString> encoded;
        QSet<QString> scrambled;
        // 0x21 to 0x7E makes 0x7E - 0x21 + 1 = 94 characters, the size both sets must reach. The
        // other seven characters stay fixed, so two equal results could only come from the
        // character at pos.
        for (char16_t c = 0x21; c <= 0x7E; ++c) {
            QString password = QStringLiteral("k3Y!pQ~z");
            password[pos] = QChar(c);
            const QString a = EncodePassword(password);
            const QString b = XorPassword(password);
            QCOMPARE(a.size(), password.size());
            QCOMPARE(b.size(), password.size());
            QVERIFY2(allPrintable(a) && allPrintable(b), qPrintable(password));
            QCOMPARE(DecodePassword(a), password);
            QCOMPARE(XorPassword(b), password);
            encoded.insert(a);
            scrambled.insert(b);
        }
        // Two passwords never share a stored form, or the login would accept the wrong one.
        QCOMPARE(encoded.size(), 94);
        QCOMPARE(scrambled.size(), 94);
    }
    QCOMPARE(EncodePassword(QString()), QString());
    QCOMPARE(DecodePassword(QString()), QString());
    QCOMPARE(XorPassword(QString()), QString());
}

void TestPasswords::otherCharactersUntouched()
{
    const QString password = QStringLiteral("密 码\t1");
    const QString a = EncodePassword(password);
    const QString b = XorPassword(password);
    // Index 4 is the '1', the one character here within 0x21 to 0x7E; the space and the tab lie
    // below that range.
    QCOMPARE(a.left(4), password.left(4));
    QCOMPARE(b.left(4), password.left(4));
    QVERIFY(a[4] != u'1');
    QCOMPARE(DecodePassword(a), password);
}

void TestPasswords::formsDifferFromPlainAndByPosition()
{
    QVERIFY(EncodePassword("secret") != "secret");
    QVERIFY(XorPassword("secret") != "secret");
    QVERIFY(EncodePassword("secret") != XorPassword("secret"));
    const QString aa = XorPassword("aa");
    QVERIFY2(aa[0] != aa[1], qPrintable(aa));
    // Form A is a plain substitution: the same character gives the same character.
    const QString encodedAa = EncodePassword("aa");
    QCOMPARE(encodedAa[0], encodedAa[1]);
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
