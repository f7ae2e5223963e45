/*
 * Reads and writes the settings kept under numbered keys: a mask list whose length is found by
 * walking its keys from 1, and a tty per serial port whose key and default are built from the port
 * number.
 */
#include "main/download/DownloadOptions.h"

#include "framework/QvSerializer.h"

std::string ExclusionKey(int number) { return "Exclusion " + std::to_string(number); }

std::vector<std::string> ReadExclusionMasks()
{
    std::vector<std::string> masks;
    for (int number = 1;; ++number) {
        const std::string key = ExclusionKey(number);
        std::string mask = ReadOption(StringOption{kTransferSection, key.c_str(), ""});
        if (mask.empty()) break;
        masks.push_back(std::move(mask));
    }
    return masks;
}

void WriteExclusionMasks(const std::vector<std::string>& masks)
{
    // Two masks go to "Exclusion 1" and "Exclusion 2" and the empty value to "Exclusion 3"; an
    // empty list clears "Exclusion 1". An empty mask within the list would end it there for
    // ReadExclusionMasks.
    int number = 1;
    for (const std::string& mask : masks) {
        const std::string key = ExclusionKey(number++);
        WriteOption(StringOption{kTransferSection, key.c_str(), ""}, mask);
    }
    const std::string end = ExclusionKey(number);
    WriteOption(StringOption{kTransferSection, end.c_str(), ""}, std::string());
}

std::string SerialPortDeviceKey(int port) { return "COM" + std::to_string(port) + " Device"; }

std::string DefaultSerialPortDevice(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

std::string ReadSerialPortDevice(int port)
{
    const std::string key = SerialPortDeviceKey(port);
    const std::string fallback = DefaultSerialPortDevice(port);
    return ReadOption(StringOption{kCameraSection, key.c_str(), fallback.c_str()});
}

void BindSerialPortDevice(CqvSerializer& s, int port, std::string* device)
{
    s.BindString(kCameraSection, SerialPortDeviceKey(port), device, DefaultSerialPortDevice(port));
}
