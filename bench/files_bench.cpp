// Times the workspace file services in-process on a real tree.
//
//   vellix_files_bench list <tree>            one listing, JSON text to stdout (for side-by-side runs)
//   vellix_files_bench search <tree> <query> [threads]
//       one search (on every core, or on at most `threads` threads), JSON text to stdout
//   vellix_files_bench find <tree> <query> <threads> [flags]
//       one find in files (flags: c match case, w whole word, r regular expression; threads 0: every
//       core); prints the count of matches, or with flag l every (file, line) as "path:line"
//   vellix_files_bench measure <tree> <query> <runs>
//       medians of: list_dir's JSON alone and the whole command through the dispatcher;
//       search_in_workspace alone (on every core and on one thread) and through the dispatcher.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "base/json_text.h"
#include "files/find_in_files.h"
#include "files/list_dir.h"
#include "files/search.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times each run separately and returns the element at index size / 2 after sorting: with 5 runs
// the third fastest, with 4 the slower of the middle two. `runs` must be at least 1, since an
// empty list has no such element; main clamps it.
double median_ms(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The node itself counts, so an empty folder gives 1. The recursion goes as deep as the tree does.
std::size_t count_nodes(const vellix::files::FileNode& node) {
  std::size_t count = 1;
  for (const auto& child : node.children) count += count_nodes(child);
  return count;
}

// Keys and values are both written by append_json_string, so a quote or backslash in a path still
// gives valid JSON. One pair, path and /tmp, becomes {"path":"/tmp"}.
std::string args_json(std::initializer_list<std::pair<const char*, std::string>> args) {
  std::string out = "{";
  for (const auto& [key, value] : args) {
    // A length above 1 means a member already follows the opening brace.
    if (out.size() > 1) out.push_back(',');
    vellix::append_json_string(out, key);
    out.push_back(':');
    vellix::append_json_string(out, value);
  }
  out.push_back('}');
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: vellix_files_bench list <tree> | search <tree> <query> [threads] | find <tree> <query> "
               "<threads> [flags] | measure <tree> <query> <runs>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  const std::string tree = argv[2];

  if (mode == "list") {
    auto listed = vellix::files::list_dir_json(tree);
    if (!listed.ok()) {
      std::fprintf(stderr, "%s\n", listed.error().c_str());
      return 1;
    }
    std::fwrite(listed.value().data(), 1, listed.value().size(), stdout);
    return 0;
  }
  if (argc < 4) return usage();
  const std::string query = argv[3];
  if (mode == "search") {
    const auto results = argc > 4 ? vellix::files::search_in_workspace_on(
                                        static_cast<unsigned>(std::max(1, std::atoi(argv[4]))), query, tree)
                                  : vellix::files::search_in_workspace(query, tree);
    const std::string json = vellix::files::to_json(results);
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  if (mode == "find" && argc > 4) {
    vellix::files::FindRequest request;
    request.root_path = tree;
    const std::string flags = argc > 5 ? argv[5] : "";
    request.query = {query, flags.find('c') != std::string::npos, flags.find('w') != std::string::npos,
                     flags.find('r') != std::string::npos};
    request.search_ignored = true;
    const bool lines = flags.find('l') != std::string::npos;
    std::string out;
    const auto found = vellix::files::find_in_files(
        request, static_cast<unsigned>(std::max(0, std::atoi(argv[4]))), {}, [&](vellix::files::FoundFile&& file) {
          if (lines) {
            for (const auto& line : file.lines) out += file.relative_path + ":" + std::to_string(line.line) + "\n";
          }
          return true;
        });
    if (!found) {
      std::fprintf(stderr, "%s\n", found.error().c_str());
      return 1;
    }
    if (!lines)
      out = std::to_string(found.value().matches) + (found.value().more ? "+" : "") + " matches in " +
            std::to_string(found.value().files) + " files\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (mode != "measure" || argc < 5) return usage();
  const int runs = std::max(1, std::atoi(argv[4]));
  const vellix::app::AppHandle app{"com.kestrow.tessary"};

  std::string json;
  const double list_ms = median_ms(runs, [&] { json = std::move(vellix::files::list_dir_json(tree)).value(); });
  const std::size_t nodes = count_nodes(vellix::files::list_dir(tree).value());
  const std::string list_args = args_json({{"path", tree}});
  const double list_command_ms =
      median_ms(runs, [&] { json = vellix::app::dispatch_command(app, "list_dir", list_args).payload; });
  std::printf("list_dir            %9.1f ms  (%zu nodes, %.1f MB of JSON written during the walk)\n", list_ms, nodes,
              static_cast<double>(json.size()) / 1e6);
  std::printf("  whole command     %9.1f ms  (arguments decoded, tree listed as JSON)\n", list_command_ms);

  std::size_t hits = 0;
  const double search_ms = median_ms(runs, [&] { hits = vellix::files::search_in_workspace(query, tree).size(); });
  const std::string search_args = args_json({{"query", query}, {"rootPath", tree}});
  const double search_command_ms =
      median_ms(runs, [&] { json = vellix::app::dispatch_command(app, "search_in_workspace", search_args).payload; });
  const double search_one_ms =
      median_ms(runs, [&] { hits = vellix::files::search_in_workspace_on(1, query, tree).size(); });
  std::printf("search_in_workspace %9.1f ms  (%zu hits for \"%s\", every core)\n", search_ms, hits, query.c_str());
  std::printf("  on one thread     %9.1f ms\n", search_one_ms);
  std::printf("  whole command     %9.1f ms  (%.1f kB of JSON)\n", search_command_ms,
              static_cast<double>(json.size()) / 1e3);
  return 0;
}
