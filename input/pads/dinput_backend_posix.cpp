// No DirectInput outside Windows: a backend that never becomes ready.
#include "input/pads/dinput_backend.h"

namespace zrv::input {

namespace {
class NoDInput final : public DInputBackend {
public:
    bool ready() override { return false; }
    std::vector<DInputInstance> enumerate() override { return {}; }
    std::unique_ptr<DInputPad> create(const DInputInstance&) override { return nullptr; }
};
}  // namespace

std::unique_ptr<DInputBackend> make_platform_dinput_backend() { return std::make_unique<NoDInput>(); }

}  // namespace zrv::input
