#include "platform/shell/Presenter.h"

namespace qrx::shell {

std::unique_ptr<Presenter> MakeSdlPresenter() {
    return MakeHeadlessPresenter();
}

} // namespace qrx::shell
