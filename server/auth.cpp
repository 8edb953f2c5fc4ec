#include "server/auth.h"

#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "server/rate_limit.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

constexpr const char* kUserColumns =
    "id, company_id, name, email, rol, warehouse_id, created_at FROM users";
constexpr const char* kBadCredentials = "These credentials do not match our records.";

User userFromRow(const Stmt& row, int first = 0) {
  return User{row.integer(first),    row.integer(first + 1), row.text(first + 2),
              row.text(first + 3),   row.text(first + 4),    row.optInteger(first + 5),
              row.integer(first + 6)};
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::string tokenHash(const std::string& token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return toHex(digest, sizeof digest);
}

std::string normalisedEmail(std::string email) {
  for (auto& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return email;
}

// Each hash takes a core and 64 MiB for a fraction of a second. Hashes run on threads of their
// own, at most half the cores (1 to 8), at the lowest scheduling priority: on a busy machine a
// flood of sign-ins takes only the time that requests leave over, instead of a core's fair share
// beside every request thread. A sign-in whose hash has not started within 10 s is told to come
// back.
class Hasher {
 public:
  // Never destroyed: its threads wait on it until the process ends.
  static Hasher& instance() {
    static auto* hasher = new Hasher;
    return *hasher;
  }

  template <typename Work>
  auto run(Work work) -> decltype(work()) {
    auto job = std::make_shared<Job>();
    decltype(work()) result{};
    job->work = [&result, &work] { result = work(); };
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
    }
    ready_.notify_one();
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, kTurnWait, [&] { return job->started; })) {
      // Still queued: no thread will run it now.
      queue_.erase(std::find(queue_.begin(), queue_.end(), job));
      throw ServerBusy("no turn to hash a password");
    }
    done_.wait(lock, [&] { return job->finished; });
    if (job->failure) std::rethrow_exception(job->failure);
    return result;
  }

 private:
  static constexpr unsigned kMaxThreads = 8;
  static constexpr std::chrono::seconds kTurnWait{10};

  struct Job {
    std::function<void()> work;
    bool started = false;
    bool finished = false;
    std::exception_ptr failure;
  };

  Hasher() {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxThreads);
    for (unsigned i = 0; i < threads; ++i) std::thread([this] { serve(); }).detach();
  }

  void serve() {
    // Nice 19 for this thread only; refused harmlessly where the system does not allow it.
    static_cast<void>(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19));
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        job = queue_.front();
        queue_.pop_front();
        job->started = true;
      }
      done_.notify_all();
      try {
        job->work();
      } catch (...) {
        job->failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        job->finished = true;
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Job>> queue_;
};

// Sign-in and registration attempts: per address (a flood from one machine), per e-mail from one
// address (guessing one account's password) and, for new businesses, per address per hour. The
// e-mail is never limited alone: anyone who knows a colleague's e-mail could keep them out.
struct SignInLimits {
  RateLimiter perAddress{20, 60};
  RateLimiter perAddressAndEmail{5, 60};
  RateLimiter registrationsPerAddress{10, 3600};

  static SignInLimits& instance() {
    static SignInLimits limits;
    return limits;
  }
};

std::optional<Answer> admitSignIn(const Preparation& prepared, const std::string& email,
                                  bool registering) {
  auto& limits = SignInLimits::instance();
  const std::string& address = prepared.req.remote_addr;
  const auto now = prepared.now;
  auto wait = limits.perAddress.attempt(address, now);
  if (!wait && registering) wait = limits.registrationsPerAddress.attempt(address, now);
  // An address is text without spaces, so the pair cannot be confused with another.
  if (!wait) wait = limits.perAddressAndEmail.attempt(address + " " + email, now);
  if (wait) return tooManyAttempts(*wait);
  return std::nullopt;
}

const std::string& unknownUserHash() {
  static const std::string hash = hashPassword("no account has this password");
  return hash;
}

// The signed-in user with their business's name, which the client prints on its tickets.
json signedInUserJson(Conn& db, const User& user) {
  json out = userJson(user);
  auto company = db.prepare("SELECT nombre FROM companies WHERE id = ?");
  company.bind(1, user.companyId);
  if (company.step()) out["empresa"] = company.text(0);
  return out;
}

Answer sessionAnswer(int status, Conn& db, const User& user, std::int64_t now) {
  return {status,
          json{{"token", issueToken(db, user.id, now)}, {"user", signedInUserJson(db, user)}}};
}

struct Registration {
  std::optional<std::string> empresa, name, email, password;
};

std::optional<Answer> readRegistration(Conn& db, const json& body, Registration& in) {
  Validator v(body);
  in.empresa = v.requiredString("empresa");
  in.name = v.requiredString("name");
  in.email = v.requiredEmail("email");
  in.password = v.requiredPassword("password", true);
  if (in.email && emailTaken(db, normalisedEmail(*in.email), 0)) {
    v.add("email", "The email has already been taken.");
  }
  if (v.failed()) return v.answer();
  return std::nullopt;
}

// Before the write lock: the checks, the limits and the hash.
std::optional<Answer> prepareRegistration(Preparation& prepared) {
  Registration in;
  {
    auto lease = prepared.db.lease();
    if (auto refusal = readRegistration(*lease, prepared.body, in)) return refusal;
  }
  if (auto refusal = admitSignIn(prepared, normalisedEmail(*in.email), true)) return refusal;
  prepared.passwordHash = hashPassword(*in.password);
  return std::nullopt;
}

Answer registerBusiness(Ctx& ctx) {
  // Checked again: another registration may have taken the e-mail meanwhile.
  Registration in;
  if (auto refusal = readRegistration(ctx.db, ctx.body, in)) return *refusal;
  ctx.db.prepare("INSERT INTO companies (nombre, created_at) VALUES (?, ?)")
      .bindAll(*in.empresa, ctx.now)
      .run();
  const auto companyId = ctx.db.lastInsertId();
  ctx.db
      .prepare(
          "INSERT INTO users (company_id, name, email, password_hash, rol, created_at) "
          "VALUES (?, ?, ?, ?, 'admin', ?)")
      .bindAll(companyId, *in.name, normalisedEmail(*in.email), ctx.passwordHash, ctx.now)
      .run();
  auto user = findUser(ctx.db, companyId, ctx.db.lastInsertId());
  return sessionAnswer(201, ctx.db, *user, ctx.now);
}

// Before the write lock: the limits and the password check.
std::optional<Answer> checkCredentials(Preparation& prepared) {
  Validator v(prepared.body);
  auto email = v.requiredString("email");
  auto password = v.requiredString("password");
  if (v.failed()) return v.answer();
  if (auto refusal = admitSignIn(prepared, normalisedEmail(*email), false)) return refusal;

  std::optional<User> user;
  std::string hash = unknownUserHash();
  {
    auto lease = prepared.db.lease();
    auto row = (*lease).prepare(std::string("SELECT password_hash, ") + kUserColumns +
                                " WHERE email = ? AND deleted_at IS NULL");
    row.bind(1, normalisedEmail(*email));
    if (row.step()) {
      hash = row.text(0);
      user = userFromRow(row, 1);
    }
  }
  // An unknown e-mail costs a hash check too, so the answer time does not tell which e-mails
  // have an account.
  if (!verifyPassword(hash, *password) || !user) return invalidField("email", kBadCredentials);
  prepared.signingIn = std::move(user);
  prepared.passwordHash = std::move(hash);
  return std::nullopt;
}

Answer login(Ctx& ctx) {
  // The password may have changed, or the user gone, since it was checked.
  auto still = ctx.db.prepare(
      "SELECT 1 FROM users WHERE id = ? AND password_hash = ? AND deleted_at IS NULL");
  still.bindAll(ctx.signingIn->id, ctx.passwordHash);
  if (!still.step()) return invalidField("email", kBadCredentials);
  return sessionAnswer(200, ctx.db, *ctx.signingIn, ctx.now);
}

Answer me(Ctx& ctx) {
  return ok(signedInUserJson(ctx.db, ctx.me()));
}

}  // namespace

std::string hashPassword(const std::string& password) {
  return Hasher::instance().run([&password] {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
      throw std::runtime_error("out of memory while hashing a password");
    }
    return std::string(hash);
  });
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return Hasher::instance().run([&] {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  });
}

std::string issueToken(Conn& db, std::int64_t userId, std::int64_t now) {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  std::string token = toHex(bytes, sizeof bytes);
  db.prepare(
        "INSERT INTO tokens (token_hash, user_id, created_at, last_used_at) VALUES (?, ?, ?, ?)")
      .bindAll(tokenHash(token), userId, now, now)
      .run();
  return token;
}

std::optional<Session> authenticate(Conn& db, const httplib::Request& req, std::int64_t usedSince) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::string hash = tokenHash(header.substr(prefix.size()));
  auto row = db.prepare(
      "SELECT u.id, u.company_id, u.name, u.email, u.rol, u.warehouse_id, u.created_at, "
      "t.last_used_at FROM tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ? AND t.last_used_at >= ? AND u.deleted_at IS NULL");
  row.bindAll(hash, usedSince);
  if (!row.step()) return std::nullopt;
  return Session{userFromRow(row), hash, row.integer(7)};
}

void markTokenUsed(Conn& db, const std::string& hash, std::int64_t now) {
  db.prepare("UPDATE tokens SET last_used_at = ? WHERE token_hash = ?").bindAll(now, hash).run();
}

void revokeOtherTokens(Conn& db, std::int64_t userId, const std::string& keepTokenHash) {
  db.prepare("DELETE FROM tokens WHERE user_id = ? AND token_hash != ?")
      .bindAll(userId, keepTokenHash)
      .run();
}

std::optional<User> findUser(Conn& db, std::int64_t companyId, std::int64_t userId) {
  auto row = db.prepare(std::string("SELECT ") + kUserColumns +
                        " WHERE id = ? AND company_id = ? AND deleted_at IS NULL");
  row.bindAll(userId, companyId);
  if (!row.step()) return std::nullopt;
  return userFromRow(row);
}

json userJson(const User& user) {
  return json{{"id", user.id},
              {"name", user.name},
              {"email", user.email},
              {"rol", user.rol},
              {"warehouse_id", user.warehouseId ? json(*user.warehouseId) : json(nullptr)},
              {"created_at", isoTime(user.createdAt)}};
}

bool emailTaken(Conn& db, const std::string& email, std::int64_t exceptUserId) {
  auto row = db.prepare("SELECT 1 FROM users WHERE email = ? AND id != ? AND deleted_at IS NULL");
  row.bindAll(normalisedEmail(email), exceptUserId);
  return row.step();
}

void addAuthRoutes(Router& router) {
  router.add("POST", "/register", Access::Public, registerBusiness, prepareRegistration);
  router.add("POST", "/login", Access::Public, login, checkCredentials);
  router.add("GET", "/me", Access::Member, me);
}

}  // namespace tarvik::server
