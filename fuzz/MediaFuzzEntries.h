// Fuzzing entries for the show files a player or the installer reads from its own file (and
// that anyone may hand it): no input may crash, hang or allocate beyond its own size.
// - show_payload: the settings block at the end of a show; what the reader accepts must
//   encode back to exactly as many bytes as it read;
// - resource_pack: finding a file's parts (program, pack, payload) and loading a resource
//   tree, both from the pack the trailer names and from the whole input; every tree loaded is
//   rebuilt and must load again.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzShowPayload(const uint8_t* data, size_t size);
int FuzzResourcePack(const uint8_t* data, size_t size);
