/*
 * Runs the machine's tunnels for callers on D-Bus: an exported slot delays its reply and spawns a
 * coroutine that checks the caller, does the work and sends the reply or error itself. WireGuard
 * and VLESS tunnels share one owner, a bus name with its uid, which is claimed just before a
 * tunnel starts, checked by the control calls and cleared when the tunnel ends or the owner leaves
 * the bus. The kill switch has an owner of its own, so tearing a tunnel down here leaves a block
 * in place. Other calls can run during any co_await, so the coroutines look again at whether the
 * object lives and, before claiming, at who owns the tunnel.
 */
#include "tunnel_service.h"

#include <QCoroDBusPendingCall>
#include <QLoggingCategory>
#include <QPointer>

namespace lumora {

Q_LOGGING_CATEGORY(lcService, "lumora.tunneld")

namespace {
// Callers tell the refusals apart by these names, so they are part of the bus interface: renaming
// one breaks programs that match on it.
const char* const invalidConfig = "com.lumoravpn.Tunnel1.Error.InvalidConfig";
const char* const invalidObfuscation = "com.lumoravpn.Tunnel1.Error.InvalidObfuscation";
const char* const notAuthorized = "com.lumoravpn.Tunnel1.Error.NotAuthorized";
const char* const notOwner = "com.lumoravpn.Tunnel1.Error.NotOwner";
const char* const busy = "com.lumoravpn.Tunnel1.Error.Busy";
const char* const failed = "com.lumoravpn.Tunnel1.Error.Failed";
// This machine cannot run VLESS for every program (no system core): the app falls back to its own.
const char* const unavailable = "com.lumoravpn.Tunnel1.Error.Unavailable";

QString anotherUsersTunnel() { return QStringLiteral("El túnel de otro usuario está activo."); }
QString noTunnel() { return QStringLiteral("No hay ningún túnel activo."); }

// A stage not listed here counts as a live tunnel: stopAll stops it and onVlessEnded leaves its
// owner in place. A new final stage has to be added here too.
bool ended(LinuxWireGuardTunnel::Stage stage)
{
    using Stage = LinuxWireGuardTunnel::Stage;
    return stage == Stage::disconnected || stage == Stage::noConnection || stage == Stage::denied;
}
} // namespace

// The tunnels, the kill switch and the authority are borrowed, not owned; they must outlive this
// object and its running coroutines.
TunnelService::TunnelService(QDBusConnection bus, LinuxWireGuardTunnel& tunnel, LinuxVlessTunnel& vless,
                             KillSwitch& killSwitch, Authority& authority)
    : _bus(std::move(bus)), _tunnel(tunnel), _vless(vless), _killSwitch(killSwitch), _authority(authority)
{
    // Unique names mean something only on the bus that gave them, so the watcher uses the same
    // connection as the calls. It watches no name until a start claims the tunnel.
    _ownerWatcher.setConnection(_bus);
    _ownerWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&_ownerWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &TunnelService::onOwnerGone);
    connect(&_tunnel, &LinuxWireGuardTunnel::stageChanged, this, &TunnelService::onStage);
    connect(&_vless, &LinuxVlessTunnel::ended, this, &TunnelService::onVlessEnded);
}

// The object goes up before the name, so a client that sees the name appear already finds the
// object; if the object fails, the name is not requested. ExportAllSlots offers public slots to
// the bus, so a slot added to this class becomes callable from outside and needs its own caller
// check.
bool TunnelService::publish()
{
    return _bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots)
        && _bus.registerService(QString::fromLatin1(serviceName));
}

QCoro::Task<> TunnelService::shutDown()
{
    // With the owner cleared first, onStage and onVlessEnded find nobody to tell, so the stop
    // sends no signals. The kill switch is left as it is.
    _owner.reset();
    _ownerWatcher.setWatchedServices({});
    co_await stopAll();
}

// One tunnel at a time, of either kind.
QCoro::Task<> TunnelService::stopAll()
{
    // The object may be destroyed while a coroutine is suspended. The QPointer lives in the
    // coroutine's frame and turns null then, so it is tested after a co_await before any member is
    // touched.
    QPointer<TunnelService> self(this);
    co_await _vless.stop();
    // An idle WireGuard tunnel stays silent: its stages would reach a VLESS owner's app.
    if (self && !ended(_tunnel.stage()))
        co_await _tunnel.stop();
}

void TunnelService::Start(const QString& endpoint, const QString& config,
                          bool allowLocalNetwork)
{
    // Without a delayed reply Qt would answer with an empty success as soon as the slot returns.
    // message() is valid only while the slot runs, so it is handed to the coroutine now, as a copy
    // the later reply is built from.
    setDelayedReply(true);
    spawn(start(message(), endpoint, config,
                allowLocalNetwork));
}

void TunnelService::StartObfuscated(const QString& endpoint, const QString& config, bool allowLocalNetwork,
                                    const QList<uint>& obfuscation)
{
    // The list goes on unchecked; start looks at it only once the caller is authorised.
    setDelayedReply(true);
    spawn(start(message(), endpoint, config, allowLocalNetwork, obfuscation));
}

void TunnelService::StartVless(const QString& server, uint port, const QString& id, const QString& sni,
                               const QString& host, const QString& path, const QString& fingerprint, const QString& dns)
{
    setDelayedReply(true);
    spawn(startVless(message(), VlessFields{server, port, id, sni, host, path, fingerprint, dns}));
}

void TunnelService::Stop()
{
    setDelayedReply(true);
    spawn(stop(message()));
}

void TunnelService::Status()
{
    setDelayedReply(true);
    spawn(status(message()));
}

void TunnelService::Transfer()
{
    setDelayedReply(true);
    spawn(transfer(message()));
}

void TunnelService::PeerTraffic()
{
    setDelayedReply(true);
    spawn(peerTraffic(message()));
}

void TunnelService::RefreshEndpoint()
{
    setDelayedReply(true);
    spawn(refreshEndpoint(message()));
}

void TunnelService::Block(const QStringList& endpoints, bool allowLocalNetwork)
{
    setDelayedReply(true);
    spawn(block(message(), endpoints, allowLocalNetwork));
}

void TunnelService::Release()
{
    setDelayedReply(true);
    spawn(release(message()));
}

void TunnelService::Blocking()
{
    setDelayedReply(true);
    spawn(blocking(message()));
}

// Asks the bus daemon who is behind the call instead of believing anything the caller says. No
// value means the uid is unknown, which the callers treat as a refusal.
QCoro::Task<std::optional<uint>> TunnelService::callerUid(const QDBusMessage& call)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixUser"));
    // For a received message, service() is the sender's unique name, filled in by the bus and not
    // by the sender.
    ask << call.service();
    const QDBusMessage reply = co_await _bus.asyncCall(ask);
    // An error reply carries its text as the first argument, and toUInt() on such text gives 0,
    // which is root's uid. Without the type check a failed lookup would pass as root.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().first().toUInt();
}

// The check for calls that need no polkit question. On false the error has already been sent,
// unless the object is gone, so the calling coroutine just returns; a second reply would be wrong.
QCoro::Task<bool> TunnelService::callerControls(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    const auto uid = co_await callerUid(call);
    if (!self)
        co_return false;
    if (!uid || !mayControl(*uid)) {
        refuse(call, notOwner, QStringLiteral("El túnel pertenece a otro usuario."));
        co_return false;
    }
    co_return true;
}

// Compares the uid and not the bus name, so a user's second program, or the same one after
// reconnecting, keeps control. With an owner of uid 1000, callers 1000 and 0 pass and 1001 is
// refused; with no owner anyone passes.
bool TunnelService::mayControl(uint uid) const { return !_owner || uid == 0 || uid == _owner->uid; }

void TunnelService::refuse(const QDBusMessage& call, const char* error, const QString& text)
{
    qCInfo(lcService) << "refused" << call.member() << "from" << call.service() << ":" << error;
    _bus.send(call.createErrorReply(QString::fromLatin1(error), text));
}

// Shared by the starts and block, which differ in the ownership test they pass as mayAct and in
// the refusal for failing it. An empty result means the call has been answered already or the
// object is gone.
QCoro::Task<std::optional<uint>> TunnelService::authorizedCaller(QDBusMessage call, bool (TunnelService::*mayAct)(uint) const,
                                                                 Refusal taken, QString notAuthorizedText)
{
    QPointer<TunnelService> self(this);
    const auto uid = co_await callerUid(call);
    if (!self)
        co_return std::nullopt;
    if (!uid) {
        refuse(call, notAuthorized, QStringLiteral("El bus no conoce a quien llama."));
        co_return std::nullopt;
    }
    // Ownership is tested before polkit, so a caller who would be refused anyway is not asked for
    // a password.
    if (!(this->*mayAct)(*uid)) {
        refuse(call, taken.error, taken.text);
        co_return std::nullopt;
    }
    const bool authorized = co_await _authority.authorize(call.service());
    if (!self)
        co_return std::nullopt;
    if (!authorized) {
        refuse(call, notAuthorized, notAuthorizedText);
        co_return std::nullopt;
    }
    // Someone else may have taken over while polkit was asked.
    if (!(this->*mayAct)(*uid)) {
        refuse(call, taken.error, taken.text);
        co_return std::nullopt;
    }
    co_return uid;
}

QCoro::Task<> TunnelService::start(QDBusMessage call, QString endpoint, QString config,
                                   bool allowLocalNetwork, std::optional<QList<uint>> obfuscation)
{
    QPointer<TunnelService> self(this);
    // Only an authorised caller reaches the parser.
    const auto uid = co_await authorizedCaller(call, &TunnelService::mayControl, {busy, anotherUsersTunnel()},
                                               QStringLiteral("No tiene permiso para conectar la VPN."));
    if (!self || !uid)
        co_return;
    // Everything that can be wrong with the input is checked before stopAll, so a bad request
    // leaves the running tunnel up.
    const auto settings = WireGuardSettings::parse(config);
    if (settings.isFailure()) {
        refuse(call, invalidConfig, settings.error().message);
        co_return;
    }
    // The endpoint arrives as an argument of its own and has to agree with the parsed
    // configuration.
    if (!settings.data().isEndpoint(endpoint)) {
        refuse(call, invalidConfig, QStringLiteral("El servidor no coincide con la configuración."));
        co_return;
    }
    // The caller's obfuscation values, checked again here: they size what root sends.
    std::optional<AmneziaWgObfuscation> values;
    if (obfuscation) {
        values = AmneziaWgObfuscation::fromList(*obfuscation);
        if (!values) {
            refuse(call, invalidObfuscation, QStringLiteral("Se esperaban nueve valores de ofuscación."));
            co_return;
        }
        if (const Result<void> checked = values->check(); checked.isFailure()) {
            refuse(call, invalidObfuscation, checked.error().message);
            co_return;
        }
        // All defaults is plain WireGuard, which a caller asks for with Start.
        if (values->isDefault()) {
            refuse(call, invalidObfuscation, QStringLiteral("Los valores de ofuscación son los de WireGuard sin ofuscar."));
            co_return;
        }
    }
    // A running tunnel goes first, so its last stages reach its own owner.
    co_await stopAll();
    if (!self)
        co_return;
    // Stopping suspends, and the old owner is cleared on the way, so another user's start may have
    // claimed the tunnel meanwhile. If uid 1001 got in first, uid 1000 is told busy here instead
    // of taking it over.
    if (!mayControl(*uid)) {
        refuse(call, busy, anotherUsersTunnel());
        co_return;
    }
    // Nothing suspends between the check above and this claim, so no other call can slip in. The
    // owner must be set before the tunnel starts, or onStage would drop the first stages.
    _owner = Owner{call.service(), *uid};
    _ownerWatcher.setWatchedServices({call.service()});
    co_await _tunnel.start(settings.data(),
                           allowLocalNetwork, values);
    if (!self)
        co_return;
    // This says only that the start has run. Whether the tunnel came up is told by the
    // StageChanged signals.
    _bus.send(call.createReply());
    // A caller that left before the watch began would leave the tunnel ownerless.
    if (!co_await stillOnBus(call.service()) && self && _owner && _owner->busName == call.service())
        onOwnerGone();
}

QCoro::Task<> TunnelService::startVless(QDBusMessage call, VlessFields fields)
{
    QPointer<TunnelService> self(this);
    // Only an authorised caller reaches the checks.
    const auto uid = co_await authorizedCaller(call, &TunnelService::mayControl, {busy, anotherUsersTunnel()},
                                               QStringLiteral("No tiene permiso para conectar la VPN."));
    if (!self || !uid)
        co_return;
    // As in start, the fields are checked while any running tunnel is still up.
    const Result<VlessSettings> settings = VlessSettings::check(fields.server, fields.port, fields.id, fields.sni,
                                                                fields.host, fields.path, fields.fingerprint);
    if (settings.isFailure()) {
        refuse(call, invalidConfig, settings.error().message);
        co_return;
    }
    // The resolver behind the tunnel: an address only, never a name to look up.
    const QString dns = fields.dns.isEmpty() ? QStringLiteral("1.1.1.1") : fields.dns;
    if (!VlessSettings::isAddress(dns)) {
        refuse(call, invalidConfig, QStringLiteral("El campo «dns» del perfil VLESS no es válido."));
        co_return;
    }
    co_await stopAll();
    if (!self)
        co_return;
    if (!mayControl(*uid)) {
        refuse(call, busy, anotherUsersTunnel());
        co_return;
    }
    _owner = Owner{call.service(), *uid};
    _ownerWatcher.setWatchedServices({call.service()});
    const Result<SystemCoreBinary> started = co_await _vless.start(settings.data(), dns);
    if (!self)
        co_return;
    // Unlike WireGuard's start, this one returns its outcome, so the caller learns of a failure
    // from the reply. The claim is given back, or mayControl would go on refusing other users.
    if (started.isFailure()) {
        _owner.reset();
        _ownerWatcher.setWatchedServices({});
        refuse(call, started.error().code == QLatin1String("VLESS_CORE_MISSING") ? unavailable : failed,
               started.error().message);
        co_return;
    }
    const QString dialect = started.data().dialect == SystemCoreBinary::Dialect::v2ray ? QStringLiteral("v2ray")
                                                                                       : QStringLiteral("xray");
    // The reply names the core's path and its dialect; any dialect other than v2ray is reported as
    // xray.
    _bus.send(call.createReply({started.data().path, dialect}));
    // A caller that left before the watch began would leave the tunnel ownerless.
    if (!co_await stillOnBus(call.service()) && self && _owner && _owner->busName == call.service())
        onOwnerGone();
}

void TunnelService::onVlessEnded(const QString& reason)
{
    if (!_owner)
        return;
    // A targeted signal reaches this one bus name; an ordinary one would go to every listener.
    QDBusMessage signal = QDBusMessage::createTargetedSignal(_owner->busName, QString::fromLatin1(objectPath),
                                                             QString::fromLatin1(interfaceName), QStringLiteral("VlessEnded"));
    signal << reason;
    _bus.send(signal);
    // While the WireGuard tunnel is in a live stage the owner is still needed for it, so the claim
    // stays.
    if (ended(_tunnel.stage())) {
        _owner.reset();
        _ownerWatcher.setWatchedServices({});
    }
}

// An error or an empty reply counts as gone, so doubt ends in a teardown and not in a tunnel
// without an owner. It is asked after the watch is set: a caller leaving earlier is caught here,
// one leaving later by the watcher. Both starts then compare the bus name, as the tunnel may have
// changed hands during the question.
QCoro::Task<bool> TunnelService::stillOnBus(QString busName)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    ask << busName;
    const QDBusMessage reply = co_await _bus.asyncCall(ask);
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().toBool();
}

QCoro::Task<> TunnelService::stop(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    if (!co_await callerControls(call) || !self)
        co_return;
    // The reply waits for the stop, so a caller may take it as done. The owner is not cleared
    // here; for WireGuard, onStage does that on the final stage.
    co_await stopAll();
    if (self)
        _bus.send(call.createReply());
}

QCoro::Task<> TunnelService::status(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    if (!co_await callerControls(call) || !self)
        co_return;
    // Stage and reason are those of the WireGuard tunnel; the VLESS tunnel is not reflected here.
    _bus.send(call.createReply({LinuxWireGuardTunnel::stageName(_tunnel.stage()), _tunnel.reason()}));
}

QCoro::Task<> TunnelService::transfer(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    if (!co_await callerControls(call) || !self)
        co_return;
    const auto counters = co_await _tunnel.transfer();
    if (!self)
        co_return;
    if (!counters) {
        refuse(call, failed, noTunnel());
        co_return;
    }
    // The variant's type decides the type on the wire, so the casts fix both counters as unsigned
    // 64-bit, received first.
    _bus.send(call.createReply({QVariant::fromValue(qulonglong(counters->received)),
                                QVariant::fromValue(qulonglong(counters->sent))}));
}

// The tunnel's owner alone reads its peer: when traffic last crossed says much about its use.
QCoro::Task<> TunnelService::peerTraffic(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    if (!co_await callerControls(call) || !self)
        co_return;
    const auto traffic = co_await _tunnel.peerTraffic();
    if (!self)
        co_return;
    if (!traffic) {
        refuse(call, failed, noTunnel());
        co_return;
    }
    // The handshake goes out as signed 64-bit after the two unsigned counters; clients depend on
    // this order and these types.
    _bus.send(call.createReply({QVariant::fromValue(qulonglong(traffic->received)),
                                QVariant::fromValue(qulonglong(traffic->sent)),
                                QVariant::fromValue(qlonglong(traffic->latestHandshake))}));
}

// Sets again only what the tunnel's own settings say; the caller gives nothing.
QCoro::Task<> TunnelService::refreshEndpoint(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    if (!co_await callerControls(call) || !self)
        co_return;
    // callerControls lets anyone through when there is no owner, so that case is refused here.
    if (!_owner) {
        refuse(call, failed, noTunnel());
        co_return;
    }
    const bool set = co_await _tunnel.refreshEndpoint();
    if (!self)
        co_return;
    if (!set) {
        refuse(call, failed, noTunnel());
        co_return;
    }
    _bus.send(call.createReply());
}

QCoro::Task<> TunnelService::block(QDBusMessage call, QStringList endpoints, bool allowLocalNetwork)
{
    QPointer<TunnelService> self(this);
    // The test is the one release uses: whoever may not lift the block in force may not replace it
    // either.
    const auto uid = co_await authorizedCaller(
        call, &TunnelService::mayRelease,
        {notOwner, QStringLiteral("El kill switch de otro usuario está bloqueando el tráfico.")},
        QStringLiteral("No tiene permiso para bloquear el tráfico fuera de la VPN."));
    if (!self || !uid)
        co_return;
    const Result<KillSwitchPolicy> policy = KillSwitchPolicy::parse(endpoints, allowLocalNetwork);
    if (policy.isFailure()) {
        refuse(call, invalidConfig, policy.error().message);
        co_return;
    }
    // The block is the caller's from before it is written: a release racing it is theirs alone.
    const std::optional<uint> previousOwner = _blockOwner;
    _blockOwner = *uid;
    const Result<void> engaged = co_await _killSwitch.engage(policy.data());
    if (!self)
        co_return;
    if (engaged.isFailure()) {
        // nft changes all or nothing: the block before, if any, is still in place.
        _blockOwner = previousOwner;
        refuse(call, failed, engaged.error().message);
        co_return;
    }
    _bus.send(call.createReply());
}

// Lifting a block takes no polkit question, only the right to it, so the uid is looked up
// directly.
QCoro::Task<> TunnelService::release(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    const auto uid = co_await callerUid(call);
    if (!self)
        co_return;
    if (!uid || !mayRelease(*uid)) {
        refuse(call, notOwner, QStringLiteral("El bloqueo pertenece a otro usuario."));
        co_return;
    }
    const Result<void> released = co_await _killSwitch.release();
    if (!self)
        co_return;
    if (released.isFailure()) {
        refuse(call, failed, released.error().message);
        co_return;
    }
    // Cleared only after a successful release: if that fails, the block still has its owner, who
    // can try again.
    _blockOwner.reset();
    _bus.send(call.createReply());
}

// Whether traffic is blocked is no secret: every user of the machine feels it.
QCoro::Task<> TunnelService::blocking(QDBusMessage call)
{
    QPointer<TunnelService> self(this);
    const bool engaged = co_await _killSwitch.isEngaged();
    if (self)
        _bus.send(call.createReply(QVariant(engaged)));
}

// Stages go to the owner alone: other users learn nothing of this tunnel.
void TunnelService::onStage(LinuxWireGuardTunnel::Stage stage, const QString& reason)
{
    // shutDown and onOwnerGone clear the owner before stopping, so the stages of those stops end
    // here.
    if (!_owner)
        return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        _owner->busName, QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
        QStringLiteral("StageChanged"));
    signal << LinuxWireGuardTunnel::stageName(stage) << reason;
    _bus.send(signal);
    // A final stage may be delivered after the tunnel has moved on. If disconnected arrives while
    // the tunnel is already in another stage, the signal is still sent but the owner stays, or a
    // restarted tunnel would lose its owner.
    if (ended(stage) && _tunnel.stage() == stage) {
        _owner.reset();
        _ownerWatcher.setWatchedServices({});
    }
}

// Reached from the watcher and from a start whose caller has already left, so the owner may be
// cleared before it runs; then there is nothing to do.
void TunnelService::onOwnerGone()
{
    if (!_owner)
        return;
    qCInfo(lcService) << "the tunnel's owner left the bus; tearing the tunnel down";
    // Cleared before the stop, so no signals go to a name that has left and another user can start
    // at once. The kill switch is not released: a crashed app does not open traffic its user had
    // blocked.
    _owner.reset();
    _ownerWatcher.setWatchedServices({});
    spawn(stopAll());
}

} // namespace lumora
