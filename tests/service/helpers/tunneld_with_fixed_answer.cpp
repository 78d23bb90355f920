// lumora-tunneld with polkit's answer fixed by the test (LUMORA_TEST_AUTHORIZE=yes|no), so the
// service's own checks run unchanged on a private bus where no polkit runs. Built for tests only.
#include "authority.h"
#include "tunnel_service_main.h"

namespace {
class FixedAuthority final : public lumora::Authority {
public:
    explicit FixedAuthority(bool answer) : _answer(answer) {}
    QCoro::Task<bool> authorize(QString) override { co_return _answer; }

private:
    bool _answer;
};
} // namespace

int main(int argc, char** argv)
{
    const bool answer = qEnvironmentVariable("LUMORA_TEST_AUTHORIZE") == QLatin1String("yes");
    return lumora::runTunnelService(argc, argv, [answer](QDBusConnection) -> std::unique_ptr<lumora::Authority> {
        return std::make_unique<FixedAuthority>(answer);
    });
}
