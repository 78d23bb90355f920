/*
 * Converts payment instructions between JSON and the struct, and gives them a text form and a
 * hash. Amount and currency are required on reading; the four bank details may be missing.
 */
#include "features/manual_payment/data/payment_instructions.h"

#include "core/utils/record_text.h"

namespace lumora {

PaymentInstructions PaymentInstructions::fromJson(const Json& json)
{
    // The braces evaluate in field order, so a mistyped "bank_name" is reported before a missing
    // "amount".
    return PaymentInstructions{
        .bankName = json::optionalString(json, "bank_name"),
        .accountNumber = json::optionalString(json, "account_number"),
        .routingNumber = json::optionalString(json, "routing_number"),
        .reference = json::optionalString(json, "reference"),
        .amount = json::requireDouble(json, "amount"),
        .currency = json::requireString(json, "currency"),
    };
}

OrderedJson PaymentInstructions::toJson() const
{
    OrderedJson out = OrderedJson::object();
    // The key is set even when the bank detail is missing, so the output has the same six keys for
    // every value.
    out["bank_name"] = recordText::jsonValue(bankName);
    out["account_number"] = recordText::jsonValue(accountNumber);
    out["routing_number"] = recordText::jsonValue(routingNumber);
    out["reference"] = recordText::jsonValue(reference);
    out["amount"] = amount;
    out["currency"] = currency.toStdString();
    return out;
}

QString PaymentInstructions::toString() const
{
    using recordText::text;
    return QStringLiteral("PaymentInstructions(bankName: %1, accountNumber: %2, routingNumber: %3, reference: %4, "
                          "amount: %5, currency: %6)")
        .arg(text(bankName), text(accountNumber), text(routingNumber), text(reference), text(amount), currency);
}

size_t qHash(const PaymentInstructions& p, size_t seed)
{
    // A missing detail hashes like an empty one. They collide but stay different, because
    // operator== compares the optionals themselves.
    return qHashMulti(seed, p.bankName.value_or(QString()), p.accountNumber.value_or(QString()),
                      p.routingNumber.value_or(QString()), p.reference.value_or(QString()), p.amount, p.currency);
}

} // namespace lumora
