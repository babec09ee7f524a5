// Decoding the stored signed-in user against a bare parse of the same bytes, in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "DajoBase/Models/MHLoginUser.h"

namespace {

using dajo::MHLoginUser;

// The text the signed-in user store keeps for a typical user, with or without a profile.
std::string storedText(bool withProfile) {
  MHLoginUser user;
  user.setUserId(1024);
  user.setUserName("name");
  user.setNickName("nick");
  user.setAvatarUrl("https://example.com/avatar/1024.png");
  user.setUserPhone("13800000000");
  user.setUserToken("a3f1c09e7b2d4c58a1e0f7b69d3c2e41");
  user.setUserTokenExpired(1767225600);
  user.setIsActive(1);
  user.setDateJoined(1700000000000);
  user.setDateLastLogin(1760000000000);
  user.setEmail("user@example.com");
  if (withProfile) {
    dajo::UserProfile profile;
    profile.bio = "bio";
    profile.location = "Shenzhen";
    user.setUserProfile(profile);
  }
  return user.toJsonText();
}

double secondsOf(const auto& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration parses the text 1000 times and decodes it 1000 times; ratio_to_parse is the
// decoding's time over the parse's.
void BM_StoredUser(benchmark::State& state) {
  const std::string text = storedText(state.range(0) == 1);
  constexpr int kRounds = 1000;
  double parsing = 0;
  double decoding = 0;
  for (auto _ : state) {
    parsing += secondsOf([&] {
      for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    });
    const double seconds = secondsOf([&] {
      for (int i = 0; i < kRounds; ++i)
        benchmark::DoNotOptimize(MHLoginUser::fromJsonText(text));
    });
    decoding += seconds;
    state.SetIterationTime(seconds);
  }
  const double rounds = static_cast<double>(state.iterations()) * kRounds;
  state.counters["ratio_to_parse"] = decoding / parsing;
  state.counters["parse_us"] = parsing / rounds * 1e6;
  state.counters["decode_us"] = decoding / rounds * 1e6;
  state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_StoredUser)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
