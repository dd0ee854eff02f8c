// Process entry: registers the shell's services, builds the application description on a
// thread with an 8 MiB stack, then runs the window and its event loop on the main thread.
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_description.h"
#include "app/command_line.h"
#include "app/command_table.h"
#include "app/menu_events.h"
#include "app/menu_table.h"
#include "assets/store.h"
#include "files/leftovers.h"
#include "files/print_preview.h"
#include "files/recovery_journal.h"
#include "platform/application.h"
#include "platform/platform.h"

namespace {

constexpr int kStartupFailure = 101;
constexpr int kUsageError = 2;
constexpr std::size_t kDescriptionStack = 8 * 1024 * 1024;

// One line, named by the program as command-line tools name their errors.
[[noreturn]] void fail_startup(const char* message, const char* detail = nullptr) {
  const char* program = vellix::app::kPackageName.data();
  if (detail != nullptr) {
    std::fprintf(stderr, "%s: %s: %s\n", program, message, detail);
  } else {
    std::fprintf(stderr, "%s: %s\n", program, message);
  }
  std::exit(kStartupFailure);
}

// Written by the description thread and read by main only after the join, which is why it has no
// lock. Both fields can be set: a throw during the page lookup comes after description was filled,
// so main tests both.
struct DescriptionJob {
  std::optional<vellix::app::AppDescription> description;
  std::exception_ptr error;
};

// Start routine for pthread_create. An exception leaving it would end the process through
// std::terminate, so it is caught and handed over in the job.
void* build_description(void* data) {
  auto* job = static_cast<DescriptionJob*>(data);
  try {
    job->description = vellix::app::build_app_description();
    // The page must be in the store, or there is nothing to show.
    if (!vellix::assets::AssetStore(vellix::assets::embedded_assets()).get("/index.html")) job->description.reset();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellix;
  platform::ignore_file_size_signal();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : argc), argv + argc);
  const app::CommandLine command_line = app::parse_command_line(args, platform::working_folder());
  const std::string_view program = app::kPackageName;
  switch (command_line.action) {
    case app::CommandLine::Action::Help:
      std::fputs(app::help_text(program, app::kProductName, app::kVersion).c_str(), stdout);
      return 0;
    case app::CommandLine::Action::Version: std::fputs(app::version_text().c_str(), stdout); return 0;
    case app::CommandLine::Action::UsageError:
      std::fprintf(stderr, "%s: %s; %s\n", app::kPackageName.data(), command_line.problem.c_str(),
                   app::usage_line(program).c_str());
      return kUsageError;
    case app::CommandLine::Action::Run: break;
  }

  DescriptionJob job;
  shell::ApplicationBuilder builder;
  builder.menu(app::application_menu);
  builder.on_menu_event([](const std::string& id, shell::EventEmitter& emitter) {
    if (auto event = app::menu_event_for(id, emitter.window_exists("main")))
      emitter.emit(event->name, event->payload_json);
  });
  builder.dialogs().opener(/*intercept_links=*/true);
  builder.on_command(
      [&job](std::string_view name, app::CommandArguments args, std::stop_token stop, const app::AnswerSoFar& so_far) {
        return app::dispatch_command(app::AppHandle{job.description->identity.identifier}, name, args, std::move(stop),
                                     so_far);
      });

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  if (pthread_attr_setstacksize(&attributes, kDescriptionStack) != 0 ||
      pthread_create(&thread, &attributes, build_description, &job) != 0) {
    fail_startup("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  if (job.error || !job.description) fail_startup("building the generated application description failed");

  files::remove_old_print_files();
  files::remove_abandoned_saves_near(command_line.paths);
  const Status status = builder.run(*job.description, command_line.paths);
  // The window may have gone with its page unanswering (Force Quit): journal writes the host
  // already took are finished before anything else is torn down.
  files::drain_journal();
  if (!status.ok()) fail_startup("running the application failed", status.error().c_str());
  return 0;
}
