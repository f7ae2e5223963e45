// Bytes read as maker-note records and listed by every maker's decoder: a kind and the byte
// orders first, then per record a tag, a type, a claimed count (big-endian), the value's length
// and the value. The claimed count may disagree with the bytes, as in a damaged file. The tests
// of damaged notes and the maker-note fuzz entry both feed their bytes through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/TiffTags.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "platform/ByteReader.h"

inline void DecodeAsMakerNote(const uint8_t* data, size_t size)
{
    if (size < 2) return;
    platform::ByteReader input(data, size, false);
    CExifFile block;
    const int kind = input.U8() % 7;
    const uint8_t byteOrders = input.U8();
    block.littleEndian = (byteOrders & 1) != 0;
    block.makerNoteLittleEndian = (byteOrders & 2) != 0;
    // Casio and Canon notes are recognised by the camera make alone.
    static constexpr const char* kMakes[] = {"", "", "", "NIKON CORPORATION", "CASIO", "", "Canon"};
    block.makerNoteKind = (kind == MAKER_CASIO || kind == MAKER_CANON) ? MAKER_NONE : kind;
    block.SetTextTag(0, tifftags::kTagMake, kMakes[kind]);
    while (input.Remaining() >= 6) {
        const uint16_t tag = input.U16();
        const int type = input.U8() % 13;
        const uint16_t count = input.U16();
        const size_t length = std::min<size_t>(input.U8(), input.Remaining());
        const std::span<const uint8_t> value = input.Bytes(length);
        block.makerNote.push_back(std::make_unique<ExifTagRecord>(
            tag, type, 3, count, std::vector<uint8_t>(value.begin(), value.end())));
    }
    for (bool hide : {false, true}) {
        CExifInfo summary;
        ExifFormatter(block, hide).BuildLines(summary);
    }
}
