#pragma once
// A presenter shows the screen to a person and hands their input to the
// input path (Input.h). Internal to the shell.
//
// ScreenChanged is called with the shell lock held: it must only note the
// change. Every other call is made without the lock.

#include <cstdint>
#include <memory>
#include <string>

namespace qrx::shell {

class Presenter {
  public:
    virtual ~Presenter() = default;
    virtual const char* Name() const = 0;
    // False with `error` set when the presenter cannot run on this host.
    virtual bool Start(int32_t width, int32_t height, std::string* error) = 0;
    virtual void Stop() = 0;
    virtual void ScreenChanged() {}
    virtual void Alarm(uint16_t /*kind*/) {}
    virtual void PointerChanged(uint16_t /*pointer*/) {}
    // Clipboard text in UTF-8.
    virtual bool SetClipboard(const std::string& utf8) = 0;
    virtual bool QueryClipboard(std::string* utf8) = 0;
};

std::unique_ptr<Presenter> MakeHeadlessPresenter();
std::unique_ptr<Presenter> MakeSdlPresenter();

// The running presenter, or nullptr before the shell starts.
Presenter* CurrentPresenter();

} // namespace qrx::shell
