#include "core/app/core.h"

#include "core/app/services.h"
#include "core/inventory/commands.h"
#include "core/platform/paths.h"
#include "core/reports/commands.h"
#include "core/store/commands.h"
#include "core/sync/wiring.h"

namespace tarvik {
namespace {

constexpr const char* kThemeKey = "theme";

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

void registerAppCommands(Core::Services& s) {
  // The sign-in screens show which server they talk to.
  s.commands.add("app.info", {},
                 [baseUrl = apiBaseUrl(s.options.apiUrl, *s.settings)](const Json&) {
                   return Json{{"name", "Tarvik WMS"},
                               {"version", TARVIK_VERSION},
                               {"identifier", "com.tarvik.winapp"},
                               {"apiUrl", baseUrl()}};
                 });
  registerThemeCommands(s);
}

void buildDataServices(Core::Services& s) {
  s.configDir = s.options.configDir.empty() ? defaultConfigDir() : s.options.configDir;
  s.settings = std::make_unique<SettingsStore>(s.configDir);
  s.api = std::make_unique<ApiClient>(s.http, apiBaseUrl(s.options.apiUrl, *s.settings));
  s.database = std::make_unique<DatabaseOpener>(s.configDir);
  s.caches = std::make_unique<Caches>(*s.database, *s.api, s.clock);
}

void registerCommands(Core::Services& s) {
  registerAppCommands(s);
  // The token is read at each call: the session changes it while the core runs.
  registerDataCommands(s.commands, *s.caches, *s.api, [&s] { return s.tokenProvider(); });
}

}  // namespace

void Core::Services::emit(const std::string& name, const Json& payload) {
  std::lock_guard lock(sinkMutex);
  if (sink) sink(name, payload);
}

std::optional<std::filesystem::path> Core::Services::askWhereToSave(
    const std::string& suggestedName) {
  SaveDialog dialog;
  {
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
  registerSyncCommands(*services_);
  registerInventoryCommands(services_->commands, *services_->caches, *services_->outbox,
                            *services_->database);
  registerReportCommands(services_->commands, [s = services_.get()](const std::string& name) {
    return s->askWhereToSave(name);
  });
}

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
  services_->pool.post([s = services_.get()] { startSyncServices(*s); });
}

void Core::invoke(std::string envelope, Reply reply) {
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
