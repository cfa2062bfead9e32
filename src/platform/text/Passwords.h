#pragma once

#include <QString>

// The two stored password forms. Both work character by character and keep the length, map the
// printable ASCII characters "!".."~" onto themselves and leave every other character (blank,
// Chinese) as it is, so a stored value stays printable and as long as the password: it fits
// usys_users.pwd. The empty password stays empty. They keep a password from being read at a
// glance; they are no protection against someone who has this program.

// Form A: a fixed substitution; DecodePassword is its exact inverse.
QString EncodePassword(const QString &password);
QString DecodePassword(const QString &stored);

// Form B: each character scrambled with a value that depends on its position. Applying it twice
// gives the password back.
QString XorPassword(const QString &password);
