// One login check against data.dsu: the Argon2id verifier dominates it, by design.
//
//   build/bench/auth_bench

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "users/user_store.h"

namespace {

using namespace scopera;

void BM_Authenticate(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
  qputenv("SCOPERA_REGISTRY", (home.path() + "/registry.ini").toLocal8Bit());
  qputenv("SCOPERA_SYSTEM_DIR", (home.path() + "/system").toLocal8Bit());
  TUserStore store;
  // The account sits behind nine others, as in a store that has been in use a while.
  for (int i = 0; i < 9; ++i)
    store.AddUser("Inny", QString("inny%1").arg(i), "haslo", 1, 80000);
  store.AddUser("Jan", "jan", "tajne", 1, 80000);
  for (auto _ : state) {
    if (!store.Authenticate("jan", "tajne")) state.SkipWithError("login refused");
  }
}
BENCHMARK(BM_Authenticate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
