// 1,000 small PUTs and 1,000 small GETs (one point record each) against the
// stand-in, over the client's kept-alive connection (argument 1) and with a
// new connection per request (0).
#include <benchmark/benchmark.h>

#include "server/ovixwebclient.h"
#include "tests/integration/schoolserver_fixture.h"

namespace notilo {
namespace {

// Every iteration sends this many requests, so requests/s counts iterations × 1000.
constexpr int kRequests = 1000;

struct TSetup {
  testing::TStandIn standIn;
  TOvixWebClient client;
  int64_t id = 0;

  explicit TSetup(bool keepAlive) {
    client.SetURL(standIn.WebSite());
    if (!client.Authenticate("docent", "geheim")) throw std::runtime_error("logon refused");
    id = client.RESTPost("NotiloPunt", TJSON{{"Punt", 0.0}, {"Commentaar", ""}})["ID"].get<int64_t>();
    // KeepAlive is set only after the logon and the create, so those two run in the client's
    // default mode.
    client.KeepAlive = keepAlive;
  }
};

void BM_Put(benchmark::State& state) {
  TSetup setup(state.range(0) != 0);
  int value = 0;
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i)
      benchmark::DoNotOptimize(setup.client.RESTPutID("NotiloPunt", TJSON{{"Punt", ++value / 4.0}}, setup.id));
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate);
  state.counters["connections"] = setup.standIn.Stats()["connections"].get<double>();
}

void BM_Get(benchmark::State& state) {
  TSetup setup(state.range(0) != 0);
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i)
      benchmark::DoNotOptimize(setup.client.RESTGetList("NotiloPunt", std::to_string(setup.id), ""));
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRequests, benchmark::Counter::kIsRate);
  state.counters["connections"] = setup.standIn.Stats()["connections"].get<double>();
}

// Argument 1 keeps the connection alive and 0 opens one per request; range(0) is turned into the
// bool.
BENCHMARK(BM_Put)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace notilo
