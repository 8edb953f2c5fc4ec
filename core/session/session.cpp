/*
 * Holds the signed-in state and moves it between loading, authenticated and unauthenticated. Login
 * and registration obtain a token and pass it to setSession, restore takes it from the settings,
 * and both paths meet in establish, which asks "/me", checks the owner of the local data, runs the
 * wipe callbacks, stores the user and then publishes through update. The mutex guards the
 * in-memory state and the callback lists, but is released during requests, settings access and
 * callbacks, because those can lead back into this class.
 */
#include "core/session/session.h"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

std::string trimmed(const std::string& text) {
  // std::isspace needs a value in unsigned char range; a plain char holding a UTF-8 byte could be
  // negative, which is undefined behaviour.
  const auto first =
      std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
  const auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) {
                      return std::isspace(c);
                    }).base();
  // For text made of spaces, `first` is the end and `last` the beginning, so this comparison
  // yields an empty string instead of a reversed range.
  return first < last ? std::string(first, last) : std::string();
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

const char* sessionStatusName(SessionStatus status) {
  switch (status) {
    case SessionStatus::Loading:
      return "loading";
    case SessionStatus::Authenticated:
      return "authenticated";
    case SessionStatus::Unauthenticated:
      return "unauthenticated";
  }
  return "loading";
}

Json SessionSnapshot::toJson() const {
  return {{"status", sessionStatusName(status)}, {"user", user ? user->toJson() : Json()}};
}

// The id is part of the key, so two accounts that share an e-mail address are still different
// owners. Spaces and capitals in the address make no difference.
std::string ownerIdFor(const SessionUser& user) {
  return "u:" + std::to_string(user.id) + ":" + lowered(trimmed(user.email));
}

Session::Session(ApiClient& api, SettingsStore& settings, Secrets& secrets, OwnerCheck ownerCheck)
    : api_(api), settings_(settings), secrets_(secrets), ownerCheck_(std::move(ownerCheck)) {
  api_.setUnauthorizedHandler([this] { clearSession(); });
}

// The handler captures `this`, so it must be removed before the object goes. The ApiClient
// therefore has to outlive the session.
Session::~Session() {
  api_.setUnauthorizedHandler(nullptr);
}

void Session::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void Session::onOwnerWipe(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  wipeCallbacks_.push_back(std::move(callback));
}

SessionSnapshot Session::snapshot() const {
  std::lock_guard lock(mutex_);
  return {status_, user_, !token_.empty()};
}

std::string Session::token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

std::optional<std::string> Session::authenticatedToken() const {
  std::lock_guard lock(mutex_);
  if (status_ != SessionStatus::Authenticated || token_.empty()) return std::nullopt;
  return token_;
}

// One lock covers both values, so a change of user cannot pair one user's id with another's token,
// as two separate calls could.
std::optional<std::pair<std::string, std::string>> Session::ownerAndToken() const {
  std::lock_guard lock(mutex_);
  if (status_ != SessionStatus::Authenticated || token_.empty() || !user_) return std::nullopt;
  return std::make_pair(ownerIdFor(*user_), token_);
}

void Session::update(SessionStatus status, std::optional<std::string> token,
                     std::optional<SessionUser> user) {
  std::vector<Listener> listeners;
  SessionSnapshot now;
  {
    std::lock_guard lock(mutex_);
    // Users are compared through their JSON form. When nothing differs no listener is called, so a
    // second clearSession in a row is silent.
    const bool changed = status != status_ || token.value_or("") != token_ ||
                         (user ? user->toJson() : Json()) != (user_ ? user_->toJson() : Json());
    if (!changed) return;
    status_ = status;
    token_ = token.value_or("");
    user_ = std::move(user);
    now = {status_, user_, !token_.empty()};
    listeners = listeners_;
  }
  // Listeners run on copies and outside the lock: the mutex is not recursive, so one that calls
  // snapshot() would otherwise deadlock.
  for (const auto& listener : listeners) listener(now);
}

void Session::establish(const std::string& token, bool adoptIfUnowned) {
  RequestOptions me;
  me.token = token;
  // No lock is held here, since a 401 runs the handler, which calls clearSession and takes the
  // mutex.
  const Json answer = api_.request("/me", me);
  const Json data = answer.is_object() ? answer.value("data", Json()) : Json();
  if (!data.is_object() || !data.contains("id")) {
    throw std::runtime_error("El servidor no devolvió los datos del usuario.");
  }
  SessionUser user = sessionUserFromServer(data);
  const std::string owner = ownerIdFor(user);
  {
    // Between here and the new token, nothing may start work with the previous user's token:
    // it would read that user's data from the server after the wipe below.
    std::lock_guard lock(mutex_);
    // The same user signing in again keeps the old token working until update replaces it.
    if (user_ && ownerIdFor(*user_) != owner) token_.clear();
  }
  // A true result means that another owner's data was wiped, and the callbacks run before the new
  // user is stored or published, so they can drop what they hold of the old one.
  if (ownerCheck_(owner, adoptIfUnowned)) {
    std::vector<std::function<void()>> callbacks;
    {
      std::lock_guard lock(mutex_);
      callbacks = wipeCallbacks_;
    }
    for (const auto& callback : callbacks) callback();
  }
  settings_.set(kUserKey, user.toJson().dump());
  update(SessionStatus::Authenticated, token, std::move(user));
}

void Session::setSession(const std::string& token) {
  // Stored before "/me" is asked, so a 401 to that request also removes this token through
  // clearSession. Passing false below means that a sign-in does not adopt a database without an
  // owner.
  settings_.set(kTokenKey, secrets_.seal(token));
  establish(token, false);
}

std::optional<std::string> Session::storedToken() {
  std::optional<std::string> sealed;
  try {
    sealed = settings_.get(kTokenKey);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!sealed) return std::nullopt;
  return secrets_.open(*sealed);
}

void Session::restore() {
  const auto token = storedToken();
  if (!token || token->empty()) {
    update(SessionStatus::Unauthenticated, std::nullopt, std::nullopt);
    return;
  }
  try {
    establish(*token, true);
    return;
  } catch (const ApiError& e) {
    // Status 0 means that the server could not be reached, so the stored user may stand in. Other
    // failures fall through, drop the token and end signed out.
    if (e.status == 0) {
      restoreOffline(*token);
      return;
    }
  } catch (const std::exception&) {
  }
  try {
    settings_.remove(kTokenKey);
  } catch (const std::exception&) {
  }
  update(SessionStatus::Unauthenticated, std::nullopt, std::nullopt);
}

void Session::restoreOffline(const std::string& token) {
  std::optional<SessionUser> user;
  try {
    if (auto text = settings_.get(kUserKey)) {
      // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
      // leaves `user` empty. An object without a usable id throws in fromJson and ends the same
      // way.
      Json stored = Json::parse(*text, nullptr, false);
      if (stored.is_object()) user = SessionUser::fromJson(stored);
    }
  } catch (const std::exception&) {
  }
  if (user) {
    update(SessionStatus::Authenticated, token, std::move(user));
    return;
  }
  try {
    settings_.remove(kTokenKey);
  } catch (const std::exception&) {
  }
  update(SessionStatus::Unauthenticated, std::nullopt, std::nullopt);
}

void Session::clearSession() {
  try {
    settings_.remove(kTokenKey);
    settings_.remove(kUserKey);
  } catch (const std::exception&) {
  }
  // Outside the try, so the session ends in memory even when the settings cannot be changed.
  update(SessionStatus::Unauthenticated, std::nullopt, std::nullopt);
}

std::string Session::tokenFromAnswer(const Json& answer) const {
  if (answer.is_object()) {
    if (auto it = answer.find("token"); it != answer.end() && it->is_string() && !it->empty()) {
      return it->get<std::string>();
    }
  }
  throw std::runtime_error("El servidor no devolvió un token de sesión.");
}

SessionSnapshot Session::login(const std::string& email, const std::string& password) {
  RequestOptions options;
  options.method = "POST";
  options.body = Json{{"email", email}, {"password", password}};
  setSession(tokenFromAnswer(api_.request("/login", options)));
  return snapshot();
}

SessionSnapshot Session::registerBusiness(const std::string& empresa, const std::string& name,
                                          const std::string& email, const std::string& password,
                                          const std::string& passwordConfirmation) {
  RequestOptions options;
  options.method = "POST";
  // The names and the address are trimmed, but the passwords go as typed, because a space can be
  // part of one.
  options.body = Json{{"empresa", trimmed(empresa)},
                      {"name", trimmed(name)},
                      {"email", trimmed(email)},
                      {"password", password},
                      {"password_confirmation", passwordConfirmation}};
  setSession(tokenFromAnswer(api_.request("/register", options)));
  return snapshot();
}

}  // namespace tarvik
