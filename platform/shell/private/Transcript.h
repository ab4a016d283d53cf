#pragma once
// The transcript file. Internal.

#include <string>

namespace qrx::shell {

// Opens the transcript ("-" standard error, "" or "off" none). False with
// a reason when the file cannot be created.
bool OpenTranscript(const std::string& where, std::string* error);
void CloseTranscript();
bool TranscriptOpen();

} // namespace qrx::shell
