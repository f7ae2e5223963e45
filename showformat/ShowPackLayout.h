// Which resource of a show's pack holds what: the show builder writes these numbers behind a
// player program and behind the screensaver installer, and the players and the installer read
// them back. The types are the platform's resource types (platform/Resources.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Resources.h"

namespace media::packlayout {

// Raw data and string blocks of sixteen texts.
inline constexpr uint16_t kRawDataType = platform::RT_RCDATA;
inline constexpr uint16_t kStringType = platform::RT_STRING;

// A show: its music, then one picture or movie per item from the first item number on (up to
// 65535), and its name (the built file's base name) as a text.
inline constexpr uint16_t kMusicResource = 128;
inline constexpr uint16_t kFirstItemResource = 129;
inline constexpr int kMaxShowItems = 65535 - kFirstItemResource + 1;
inline constexpr uint32_t kShowNameText = 102;

// The screensaver installer: the screensaver program's bytes, the question, file name, success
// and failure texts (in the same string block as a show's name) and the window title.
inline constexpr uint16_t kSaverResource = 129;
inline constexpr uint32_t kQuestionText = 101;
inline constexpr uint32_t kFileNameText = 102;
inline constexpr uint32_t kSuccessText = 103;
inline constexpr uint32_t kFailureText = 104;
inline constexpr uint32_t kTitleText = 57344;

// A text's place among the sixteen of its string block (StringBlockOf in ResourcePack.h gives
// the block).
inline constexpr size_t PlaceInBlock(uint32_t id) { return id % 16; }

}  // namespace media::packlayout
