#pragma once

#include <QString>

namespace lumora {

// Appends one record to "{temp}/lumora_startup.log": local time, two spaces, the message.
// Synchronous, flushed per record, never fails loudly: a record that cannot be written is dropped.
void startupLog(const QString& message);

// "2024-05-01T13:45:10.123", with microseconds appended when they are not zero.
QString startupLogTimestamp(qint64 microsecondsSinceEpoch);

} // namespace lumora
