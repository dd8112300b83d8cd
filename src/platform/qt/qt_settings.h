#pragma once

#include "platform/settings.h"

#include <memory>
#include <string>

namespace tessaroll {

// User defaults in an INI file (QSettings, QtCore only). The file is read only when it is a
// regular file: anything else at its path (a FIFO, a device, a folder), a file that cannot be
// read or one QSettings cannot parse reads as no values, is never written over, and says why in
// unreadable() for the reader whose default must not be the safe side.
class QtSettings final : public Settings {
  public:
    explicit QtSettings(std::string path);
    ~QtSettings() override;
    QtSettings(const QtSettings&) = delete;
    QtSettings& operator=(const QtSettings&) = delete;

    bool exists() const override;
    std::optional<std::string> unreadable() const override;
    std::optional<std::string> read_text(const std::string& key) const override;
    void write_int(const std::string& key, int value) override;
    void write_text(const std::string& key, const std::string& value) override;
    bool sync() override;
    std::string location() const override { return path_; }

  private:
    struct Impl;
    Impl& impl() const;
    std::string path_;
    mutable std::unique_ptr<Impl> impl_;
};

} // namespace tessaroll
