// What the tests of the serial camera protocol share: a camera whose registers are plain
// maps, and a session on the simulated camera that keeps every error it reports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/download/serial/Eph.h"
#include "testsupport/SerialCameraSim.h"

namespace ephtest {

class MapRegisters : public testsupport::ISerialCameraRegisters
{
public:
    bool SetInt(int reg, int32_t value) override
    {
        if (refused.count(reg)) return false;
        ints[reg] = value;
        setInts.emplace_back(reg, value);
        return true;
    }
    bool SetNullInt(int reg) override
    {
        if (refused.count(reg)) return false;
        nullInts.push_back(reg);
        return true;
    }
    bool GetInt(int reg, int32_t& value) override
    {
        if (refused.count(reg) || !ints.count(reg)) return false;
        value = ints[reg];
        return true;
    }
    bool Action(int reg, const std::vector<uint8_t>& args) override
    {
        if (refused.count(reg)) return false;
        actions.emplace_back(reg, args);
        return true;
    }
    bool SetVar(int reg, const std::vector<uint8_t>& value) override
    {
        if (refused.count(reg)) return false;
        vars[reg] = value;
        return true;
    }
    bool GetVar(int reg, std::vector<uint8_t>& value) override
    {
        if (refused.count(reg) || !vars.count(reg)) return false;
        value = vars[reg];
        return true;
    }

    std::map<int, int32_t> ints;
    std::map<int, std::vector<uint8_t>> vars;
    std::vector<std::pair<int, int32_t>> setInts;
    std::vector<int> nullInts;
    std::vector<std::pair<int, std::vector<uint8_t>>> actions;
    std::set<int> refused;
};

struct ReportedError
{
    int code;
    std::string text;
};

// Bytes 0, 1, 2, ... of the given length.
inline std::vector<uint8_t> Pattern(size_t length, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return bytes;
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Ok()) << "no pseudo-terminal";
        eph_set_usb_mode(false);
        iob = eph_iob_create(
            [this](int code, const std::string& text) {
                errors.push_back({code, text});
            },
            [this](int count) { progress.push_back(count); }, nullptr, 0);
        ASSERT_NE(iob, nullptr);
        // A silent camera gives up within a fraction of a second instead of minutes.
        iob->waitcap = 200000;
    }

    void TearDown() override
    {
        if (iob) eph_close(iob.get());
    }

    void Open(long speed = 115200)
    {
        ASSERT_EQ(eph_open(iob.get(), sim.DevicePath(), speed, 0), 0) << Errors();
        errors.clear();
    }

    bool Reported(int code, const std::string& text = {}) const
    {
        for (const auto& error : errors)
            if (error.code == code && (text.empty() || error.text == text)) return true;
        return false;
    }

    std::string Errors() const
    {
        std::string all;
        for (const auto& error : errors)
            all += std::to_string(error.code) + " \"" + error.text + "\"\n";
        return all;
    }

    // A register value read with getvar while the camera spoils one packet: first with a bad
    // checksum, then cut short. Each is asked for again and the value arrives; the errors the
    // short packet gave are left in errors.
    void ExpectSpoiledPacketsAskedAgain(int reg, const std::vector<uint8_t>& value)
    {
        registers.vars[reg] = value;
        std::vector<uint8_t> buffer;
        size_t size = 0;
        sim.CorruptNextDataPackets(1);
        ASSERT_EQ(eph_getvar(iob.get(), reg, &buffer, &size), 0) << Errors();
        EXPECT_EQ(buffer, value);
        EXPECT_TRUE(Reported(10005)) << Errors();
        errors.clear();
        sim.ShortenNextDataPacket();
        ASSERT_EQ(eph_getvar(iob.get(), reg, &buffer, &size), 0) << Errors();
        EXPECT_EQ(buffer, value);
    }

    // How often the host sent a single byte, once the camera has taken everything sent.
    size_t Count(uint8_t byte) const
    {
        uint64_t seen = sim.BytesReceived();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (sim.BytesReceived() == seen) break;
            seen = sim.BytesReceived();
        }
        size_t count = 0;
        for (uint8_t sent : sim.ReceivedBytes()) count += sent == byte;
        return count;
    }

    // Waits until the camera has taken at least count single bytes of this value, the bytes
    // still on the line included (a last ACK has no answer the host waits for); whether it
    // did within five seconds. The number it took, which may be more, is in seen.
    bool TakenAtLeast(uint8_t byte, size_t count, size_t& seen) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const std::vector<uint8_t> bytes = sim.ReceivedBytes();
            seen = size_t(std::count(bytes.begin(), bytes.end(), byte));
            if (seen >= count || std::chrono::steady_clock::now() >= end) return seen >= count;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    MapRegisters registers;
    testsupport::SerialCameraSim sim{registers};
    std::unique_ptr<eph_iob> iob;
    std::vector<ReportedError> errors;
    std::vector<int> progress;
};

}  // namespace ephtest
