#pragma once

#include <QString>

namespace lumora {

// "monthly" → "Monthly", "yearly"/"annual" → "Yearly", "biennial" → "Biennial", else "Monthly";
// compared lower-cased without "_".
QString billingCycleApiValue(const QString& billingCycle);
// "bank_transfer" → "BankTransfer", "cash" → "Cash", "crypto_manual"/"crypto" → "CryptoManual",
// "check" → "Check", else "Other"; compared lower-cased without "_".
QString methodApiValue(const QString& method);

} // namespace lumora
