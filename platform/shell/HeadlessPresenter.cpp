/*
 * Stands in for a display: starting succeeds at once, and the only state is the clipboard text,
 * which a mutex guards against calls from several threads.
 */
#include "platform/shell/private/Presenter.h"

#include <mutex>

namespace qrx::shell {

namespace {

// Shows nothing; input comes only from the script. The clipboard lives here.
class HeadlessPresenter final : public Presenter {
  public:
    const char* Name() const override { return "headless"; }
    bool Start(int32_t, int32_t, std::string*) override { return true; }
    void Stop() override {}
    bool SetClipboard(const std::string& utf8) override {
        std::lock_guard<std::mutex> guard(lock_);
        text_ = utf8;
        return true;
    }
    bool QueryClipboard(std::string* utf8) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Empty text counts as no clipboard: the answer is false and *utf8 keeps its old value.
        if (text_.empty())
            return false;
        *utf8 = text_;
        return true;
    }

  private:
    std::mutex lock_;
    std::string text_;
};

} // namespace

std::unique_ptr<Presenter> MakeHeadlessPresenter() {
    return std::make_unique<HeadlessPresenter>();
}

} // namespace qrx::shell
