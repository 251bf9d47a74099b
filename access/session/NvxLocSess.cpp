// The local session's life: creation, Init and Done, the abort test, and the
// lookup of a local session by its handle.

#include "access/session/NvxLocSess.h"

#include "access/session/NvxLocSessLinkModel.h"

#include "platform/Exception.h"
#include "platform/Keyboard.h"

TNvxLocalSession::TNvxLocalSession()
    : defaultContext_(std::make_unique<TNvxDbContext>(*this, 1)), linkModel_(std::make_unique<TNvxAdlModel>(*this)) {}

TNvxLocalSession::~TNvxLocalSession() {
  try {
    if (initialized_) Done();
  } catch (...) {
    // The session goes all the same; Done has freed what it could.
  }
}

bool TNvxLocalSession::IsOpen() { return services_ != nullptr && services_->DatabaseFS() != nullptr; }

int16_t TNvxLocalSession::Init(int16_t Handle) {
  services_ = std::make_unique<TNvxServices>(static_cast<uint16_t>(Handle));
  services_->SlotByNameHook = [this](std::string_view TableName) { return SlotByName(TableName); };
  services_->RelationHandleHook = [this](TNvxRltnIdx Slot) { return RelationHandle(Slot); };
  services_->DrawSessionId();
  (void)services_->SetLogLevel(0);
  initialized_ = true;
  return 0;
}

void TNvxLocalSession::Done() {
  if (!initialized_) return;
  initialized_ = false;
  (void)CloseDatabase();
  defaultContext_->Clear();
  services_.reset();
}

int16_t TNvxLocalSession::Handle() const noexcept {
  return services_ != nullptr ? static_cast<int16_t>(services_->Handle()) : 0;
}

TNvxCoder* TNvxLocalSession::Coder() const noexcept { return services_ != nullptr ? services_->Coder() : nullptr; }

TNvxSolver* TNvxLocalSession::Solver() const noexcept { return services_ != nullptr ? services_->Solver() : nullptr; }

namespace {

constexpr uint16_t kAbortKeyCode = 'U';

// Takes the first waiting key message when it is the abort key (U with Ctrl
// held); leaves every other key where it is.
bool TakeAbortKey(platform::Keyboard& Keyboard) {
  const std::optional<platform::KeyMessage> key = Keyboard.PeekKey();
  if (!key || key->Message < platform::WM_KEYDOWN || key->Message > platform::WM_KEYLAST) return false;
  if (key->KeyCode != kAbortKeyCode || !Keyboard.IsKeyDown(platform::VK_CONTROL)) return false;
  return Keyboard.TakeKey(*key);
}

} // namespace

bool TNvxLocalSession::UserAborted() {
  if (Cancel.load()) return true;
  if (AbortKeyEnabled == 0) return false;
  if (TakeAbortKey(platform::CurrentKeyboard())) {
    Cancel = true;
    return true;
  }
  return (abortPoll_ && abortPoll_()) || Cancel.load();
}

TNvxLocalSession* NvxGetLocalSession(int16_t Handle) { return NvxGetSessionAs<TNvxLocalSession>(Handle); }
