// The signed-in state: status, token and user. It signs in, registers a business, restores a
// stored sign-in at start (offline with the stored user when the server cannot be reached), binds
// the local database to the user and ends on sign-out or on any 401 to a request made with the
// token. The token is kept sealed (see Secrets) and never leaves the core; the view gets the
// status and the user only.
//
// Thread-safe. Nothing here runs on the window's thread: establishing asks the server and may
// ask the Secret Service.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/api_client.h"
#include "core/platform/settings.h"
#include "core/secrets/secrets.h"
#include "core/session/access.h"

namespace tarvik {

enum class SessionStatus { Loading, Authenticated, Unauthenticated };

const char* sessionStatusName(SessionStatus status);

struct SessionSnapshot {
  SessionStatus status = SessionStatus::Loading;
  std::optional<SessionUser> user;
  bool hasToken = false;

  // {status, user} for the view; never the token.
  Json toJson() const;
};

// "u:" + id + ":" + the e-mail trimmed and in lower case.
std::string ownerIdFor(const SessionUser& user);

inline constexpr const char* kTokenKey = "tarvik.auth.token";
inline constexpr const char* kUserKey = "tarvik.auth.user";

class Session {
 public:
  // Makes sure the database holds only this owner's data; true when it wiped another's.
  using OwnerCheck = std::function<bool(const std::string& owner, bool adoptIfUnowned)>;
  using Listener = std::function<void(const SessionSnapshot&)>;

  Session(ApiClient& api, SettingsStore& settings, Secrets& secrets, OwnerCheck ownerCheck);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Every change of status, token or user, on the thread that made it.
  void subscribe(Listener listener);
  // Called after a wipe of another owner's data, before the new session is set.
  void onOwnerWipe(std::function<void()> callback);

  // Once at start, while the status is "loading".
  void restore();
  // Stores the token and establishes the session; throws what establishing throws.
  void setSession(const std::string& token);
  void clearSession();

  // What the sign-in and registration screens do server-side: the request, then setSession.
  SessionSnapshot login(const std::string& email, const std::string& password);
  SessionSnapshot registerBusiness(const std::string& empresa, const std::string& name,
                                   const std::string& email, const std::string& password,
                                   const std::string& passwordConfirmation);

  SessionSnapshot snapshot() const;
  // The process-wide current token: empty when signed out.
  std::string token() const;
  // The token of an authenticated session; none otherwise. A change of user clears the old token
  // before it wipes the previous user's data.
  std::optional<std::string> authenticatedToken() const;
  // The owner id and the token of an authenticated session, read together; none otherwise.
  std::optional<std::pair<std::string, std::string>> ownerAndToken() const;

 private:
  void establish(const std::string& token, bool adoptIfUnowned);
  std::optional<std::string> storedToken();
  void restoreOffline(const std::string& token);
  void update(SessionStatus status, std::optional<std::string> token,
              std::optional<SessionUser> user);
  std::string tokenFromAnswer(const Json& answer) const;

  ApiClient& api_;
  SettingsStore& settings_;
  Secrets& secrets_;
  OwnerCheck ownerCheck_;

  mutable std::mutex mutex_;
  SessionStatus status_ = SessionStatus::Loading;
  std::string token_;
  std::optional<SessionUser> user_;
  std::vector<Listener> listeners_;
  std::vector<std::function<void()>> wipeCallbacks_;
};

}  // namespace tarvik
