#pragma once

#include <string>

namespace qelt {

enum class DeviceType : int { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };
enum class OperatingSystemFamily : int { Other = 0, MacOSX = 1, Windows = 2, Linux = 3 };

// Description of the device. Filled from the host at start (uname, /proc, machine id) and
// settable, so the executable can present itself as a phone and tests can fix the values.
class SystemInfo {
public:
    // The usual engine's text for a value the device does not report.
    static constexpr const char* unsupportedIdentifier = "n/a";

    SystemInfo();
    static SystemInfo& current();

    const std::string& deviceModel() const { return deviceModel_; }
    void setDeviceModel(std::string v) { deviceModel_ = std::move(v); }
    const std::string& deviceName() const { return deviceName_; }
    void setDeviceName(std::string v) { deviceName_ = std::move(v); }
    DeviceType deviceType() const noexcept { return deviceType_; }
    void setDeviceType(DeviceType v) noexcept { deviceType_ = v; }
    // Stable per machine: a hash of the machine id, never the id itself.
    const std::string& deviceUniqueIdentifier() const { return deviceUniqueIdentifier_; }
    void setDeviceUniqueIdentifier(std::string v) { deviceUniqueIdentifier_ = std::move(v); }
    const std::string& operatingSystem() const { return operatingSystem_; }
    void setOperatingSystem(std::string v) { operatingSystem_ = std::move(v); }
    OperatingSystemFamily operatingSystemFamily() const noexcept { return osFamily_; }
    void setOperatingSystemFamily(OperatingSystemFamily v) noexcept { osFamily_ = v; }
    // Megabytes.
    int systemMemorySize() const noexcept { return systemMemorySize_; }
    void setSystemMemorySize(int v) noexcept { systemMemorySize_ = v; }
    const std::string& processorType() const { return processorType_; }
    void setProcessorType(std::string v) { processorType_ = std::move(v); }
    int processorCount() const noexcept { return processorCount_; }
    void setProcessorCount(int v) noexcept { processorCount_ = v; }
    // MHz, 0 when unknown.
    int processorFrequency() const noexcept { return processorFrequency_; }
    void setProcessorFrequency(int v) noexcept { processorFrequency_ = v; }
    const std::string& graphicsDeviceName() const { return graphicsDeviceName_; }
    void setGraphicsDeviceName(std::string v) { graphicsDeviceName_ = std::move(v); }
    const std::string& graphicsDeviceVendor() const { return graphicsDeviceVendor_; }
    void setGraphicsDeviceVendor(std::string v) { graphicsDeviceVendor_ = std::move(v); }
    int graphicsMemorySize() const noexcept { return graphicsMemorySize_; }
    void setGraphicsMemorySize(int v) noexcept { graphicsMemorySize_ = v; }
    bool supportsInstancing() const noexcept { return supportsInstancing_; }
    void setSupportsInstancing(bool v) noexcept { supportsInstancing_ = v; }
    // 0..1, or -1 when unknown.
    float batteryLevel() const noexcept { return batteryLevel_; }
    void setBatteryLevel(float v) noexcept { batteryLevel_ = v; }

private:
    std::string deviceModel_;
    std::string deviceName_;
    DeviceType deviceType_ = DeviceType::Desktop;
    std::string deviceUniqueIdentifier_;
    std::string operatingSystem_;
    OperatingSystemFamily osFamily_ = OperatingSystemFamily::Linux;
    int systemMemorySize_ = 0;
    std::string processorType_;
    int processorCount_ = 1;
    int processorFrequency_ = 0;
    std::string graphicsDeviceName_ = "Null Device";
    std::string graphicsDeviceVendor_ = "qelt";
    int graphicsMemorySize_ = 0;
    bool supportsInstancing_ = true;
    float batteryLevel_ = -1.0f;
};

}  // namespace qelt
