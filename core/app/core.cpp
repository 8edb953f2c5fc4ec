/*
 * Builds the core's services, registers the commands that act on them and passes the host's calls
 * on to the command table. The constructor sets the order: data services first, then the sync
 * services, then the commands, whose registration dereferences the services built before. Handlers
 * hold a reference to the Services object, which stays at one address for the life of the Core.
 * invoke goes through the worker pool and invokeNow runs on the caller's thread, but both end in
 * the same table. The event sink and the save dialog can be replaced while the core runs, each
 * under its own mutex.
 */
#include "core/app/core.h"

#include "core/app/services.h"
#include "core/app/wiring.h"
#include "core/catalogue/commands.h"
#include "core/inventory/commands.h"
#include "core/outbox/commands.h"
#include "core/people/commands.h"
#include "core/platform/paths.h"
#include "core/reports/commands.h"
#include "core/sales/commands.h"
#include "core/session/commands.h"
#include "core/sync/commands.h"
#include "core/warehouse/commands.h"

namespace tarvik {
namespace {

constexpr const char* kThemeKey = "theme";

// Used both ways: the setter refuses other values, and the getter replaces a stored one that is
// not known.
bool isTheme(const std::string& value) {
  return value == "light" || value == "dark" || value == "system";
}

// The colour theme: "light", "dark" or "system"; absent or unknown reads as "system".
void registerThemeCommands(Core::Services& s) {
  s.commands.add("settings.getTheme", {}, [&s](const Json&) {
    const auto stored = s.settings->get(kThemeKey);
    return Json{{"theme", stored && isTheme(*stored) ? *stored : "system"}};
  });
  s.commands.add("settings.setTheme", {{"theme", ArgType::String}}, [&s](const Json& a) {
    const auto theme = a.at("theme").get<std::string>();
    if (!isTheme(theme)) throw CommandFailure("Tema desconocido: " + theme + ".");
    s.settings->set(kThemeKey, theme);
    return Json{{"theme", theme}};
  });
}

constexpr const char* kTicketPaperKey = "tarvik.ticket.paper";

// The width of the till's printer roll in millimetres: 80 or 58; absent or unknown reads as 80.
void registerTicketPaperCommands(Core::Services& s) {
  s.commands.add("settings.getTicketPaper", {}, [&s](const Json&) {
    const auto stored = s.settings->get(kTicketPaperKey);
    // An empty optional never equals "58", so a missing setting falls to 80 without a check of its
    // own.
    return Json{{"width", stored == "58" ? 58 : 80}};
  });
  s.commands.add("settings.setTicketPaper", {{"width", ArgType::Integer}}, [&s](const Json& a) {
    const auto width = a.at("width").get<std::int64_t>();
    if (width != 80 && width != 58) {
      throw CommandFailure("El papel del ticket mide 80 o 58 mm, no " + std::to_string(width) +
                           ".");
    }
    // Stored as text, "80" or "58", which is the form the getter compares with.
    s.settings->set(kTicketPaperKey, std::to_string(width));
    return Json{{"width", width}};
  });
}

void registerAppCommands(Core::Services& s) {
  // The sign-in screens show which server they talk to.
  s.commands.add("app.info", {},
                 [baseUrl = apiBaseUrl(s.options.apiUrl, *s.settings)](const Json&) {
                   // baseUrl is a function called at each request for the information, not an
                   // address fixed at registration.
                   return Json{{"name", "Tarvik WMS"},
                               {"version", TARVIK_VERSION},
                               {"identifier", "com.tarvik.winapp"},
                               {"apiUrl", baseUrl()}};
                 });
  registerThemeCommands(s);
  registerTicketPaperCommands(s);
}

void registerConnectionCommands(Core::Services& s) {
  s.commands.add("connection.get", {}, [&s](const Json&) {
    return Json{{"online", s.connectivity->online()}};
  });
  // The argument must be present but may be null, which is passed on as nullopt instead of a
  // state.
  s.commands.add(
      "connection.force", {{"online", ArgType::Boolean, true, true}}, [&s](const Json& a) {
        // The command is registered whether or not the hooks are on, so the table has the same
        // signatures in both cases; the refusal comes at the call.
        if (!s.options.testHooks) throw CommandFailure("Comando no disponible.");
        const Json& online = a.at("online");
        s.connectivity->force(online.is_null() ? std::nullopt
                                               : std::optional<bool>(online.get<bool>()));
        return Json{{"online", s.connectivity->online()}};
      });
}

// The order matters. The settings need the folder, the API client's address comes from the
// settings, and the caches take the database and the client, which are null pointers until made.
void buildDataServices(Core::Services& s) {
  s.configDir = s.options.configDir.empty() ? defaultConfigDir() : s.options.configDir;
  s.settings = std::make_unique<SettingsStore>(s.configDir);
  s.api = std::make_unique<ApiClient>(s.http, apiBaseUrl(s.options.apiUrl, *s.settings));
  s.database = std::make_unique<DatabaseOpener>(s.configDir);
  const CacheParts parts{*s.database, *s.api, s.clock};
  s.catalogue = std::make_unique<Catalogue>(parts);
  s.people = std::make_unique<People>(parts);
  s.stock = std::make_unique<StockCache>(parts);
  s.kept = std::make_unique<KeptAnswers>(*s.database, s.clock);
}

// Runs after both build steps, because it dereferences services such as the outbox, the session
// and the sync.
void registerCommands(Core::Services& s) {
  registerAppCommands(s);
  registerConnectionCommands(s);
  // The token is read at each call: the session changes it while the core runs.
  const ServerReads server{*s.api, [&s] { return s.tokenProvider(); }};
  registerCatalogueCommands(s.commands, *s.catalogue, server);
  registerPeopleCommands(s.commands, *s.people, server);
  registerInventoryCommands(s.commands, *s.stock, *s.outbox, *s.database, server);
  registerSalesCommands(s.commands, server);
  s.kept->keepAnswersOf(s.commands, {"metrics.sales", "metrics.inventory"});
  registerKeptCommands(s.commands, *s.kept);
  // Goes through askWhereToSave at each call, so a dialog lent after construction is still found.
  registerReportCommands(s.commands,
                         [&s](const std::string& name) { return s.askWhereToSave(name); });
  registerSessionCommands(s.commands, *s.session);
  registerActiveWarehouseCommands(s.commands, *s.activeWarehouse);
  registerSyncCommands(s.commands, *s.sync);
  registerOutboxCommands(s.commands, *s.outbox,
                         {server.token, [&s] { s.sync->requestSync(); },
                          [&s]() -> std::optional<std::string> {
                            // Yields only the owner; the token of the pair is not passed on. With
                            // nobody signed in there is no owner to give.
                            auto signedIn = s.session->ownerAndToken();
                            if (!signedIn) return std::nullopt;
                            return signedIn->first;
                          },
                          [&s](const OperationRequest& op) { keepQueuedWrite(s, op); }});
  s.commands.addErrorMapper(apiErrorObject);
}

}  // namespace

// The sink runs under the lock, so setEventSink waits for an event being delivered and the old
// sink is not called after it returns. Events raised while no sink is set are dropped.
void Core::Services::emit(const std::string& name, const Json& payload) {
  std::lock_guard lock(sinkMutex);
  if (sink) sink(name, payload);
}

std::optional<std::filesystem::path> Core::Services::askWhereToSave(
    const std::string& suggestedName) {
  SaveDialog dialog;
  {
    // The dialog is copied under the lock and called outside it. It blocks until the user answers,
    // and setSaveDialog would otherwise have to wait that long.
    std::lock_guard lock(saveDialogMutex);
    dialog = saveDialog;
  }
  if (!dialog) throw CommandFailure("Guardar archivos solo es posible en la ventana de Tarvik.");
  return dialog(suggestedName);
}

Core::Core(CoreOptions options) : services_(std::make_unique<Services>()) {
  services_->options = std::move(options);
  buildDataServices(*services_);
  buildSyncServices(*services_);
  registerCommands(*services_);
}

// Defined here because Services is incomplete in the header, where unique_ptr could not delete it.
Core::~Core() = default;

void Core::setEventSink(EventSink sink) {
  std::lock_guard lock(services_->sinkMutex);
  services_->sink = std::move(sink);
}

void Core::setSaveDialog(SaveDialog dialog) {
  std::lock_guard lock(services_->saveDialogMutex);
  services_->saveDialog = std::move(dialog);
}

void Core::start() {
  // Returns at once; whoever needs the restored session has to wait for its status to leave
  // "loading".
  services_->pool.post([s = services_.get()] { startSyncServices(*s); });
}

void Core::invoke(std::string envelope, Reply reply) {
  // The task owns its envelope and reply, so the caller's copies may be gone when it runs. It uses
  // this Core, which must still exist then.
  services_->pool.post([this, envelope = std::move(envelope), reply = std::move(reply)] {
    reply(services_->commands.dispatchEnvelope(envelope));
  });
}

Outcome Core::invokeNow(const std::string& command, const Json& args) {
  return services_->commands.dispatch(command, args);
}

const CommandTable& Core::commands() const {
  return services_->commands;
}

}  // namespace tarvik
