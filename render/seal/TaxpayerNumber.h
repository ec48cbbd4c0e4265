#pragma once
// Taxpayer numbers as invoice seals print them. Since 2015 the number is the unified social
// credit code (GB 32100): 18 characters of digits and capital letters without I, O, S, V and Z,
// the last a check character of the first 17. Older numbers of 15 or 20 digits are still met.

#include <QString>

namespace seal {

// The check character of a code's first 17 characters; a null QChar when they are not 17
// characters of the code's alphabet.
QChar CreditCodeCheckCharacter(QStringView first17);

// What is doubtful about a taxpayer number, in Chinese, for a warning; empty when it is a
// unified social credit code with a matching check character, an older number of 15 or 20
// digits, or empty.
QString TaxpayerNumberDoubt(const QString& number);

} // namespace seal
