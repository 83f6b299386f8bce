#pragma once
// The record file: one unsigned decimal number, the best score so far, with no
// line end.
#include <cstdint>
#include <string>

namespace cubefall {

inline constexpr const char* kRecordFile = "result.txt";

// The record stored at `path`. A missing or unreadable file, one that holds no
// number, a negative number, or one too long to read counts as 0; otherwise
// the low 16 bits of the number.
std::uint16_t ReadRecord(const std::string& path);

// Replaces the record at `path` with `value`, all at once: the number goes to a
// new file beside it, which then takes the old one's place, so an interrupted
// or failed write leaves the old record as it was. On failure returns false
// and says why in `error`.
bool WriteRecord(const std::string& path, std::uint16_t value, std::string& error);

}  // namespace cubefall
