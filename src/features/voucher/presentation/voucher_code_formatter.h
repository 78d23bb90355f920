#pragma once

#include <QString>

namespace lumora {

// The input filter of the voucher code field, run on every edit: upper case, only A–Z, 0–9 and
// "-" kept (dashes are typed, never inserted), the cursor moved left by the characters removed,
// then at most `maxLength` characters.
class VoucherCodeFormatter {
public:
    static constexpr int maxLength = 22;

    struct Edit {
        QString text;
        int cursor = 0; // a collapsed selection
        bool operator==(const Edit&) const = default;
    };

    VoucherCodeFormatter() = delete;
    // `text` is the field's content after the edit, `cursor` the cursor position in it.
    static Edit format(const QString& text, int cursor);
};

} // namespace lumora
