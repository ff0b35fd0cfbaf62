#include "shell/batch_driver.h"

#include <map>
#include <memory>
#include <utility>

#include "model/contract.h"
#include "model/pondara.h"
#include "model/report/pondara_us.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "shell/rainfall.h"
#include "shell/run_definition.h"
#include "shell/summary_file.h"

namespace pondara {

namespace {

constexpr const char* kFileExt = ".txt";
constexpr double kSd = 0.35;            // depression storage [cm in both unit systems]
constexpr double kRsoilnumber = 2;      // root zone: loamy sand
constexpr double kSsoilnumber = 1;      // storage layer: sand
constexpr double kKrz = 10;             // [cm/h, or in/h in a US batch]
constexpr double kKst = 15;
constexpr double kTributaryArea = 1000; // [m2] before the unit factor

// Area factors of the driver (deliberately rounded: they are part of the results).
struct AreaFactors {
  double C1;  // for the facility area
  double C2;  // for the tributary area
};
AreaFactors area_factors(double units) {
  if (units == 1) return {1, 1};
  return {10.76, 0.0002471027206009538};
}

std::filesystem::path resolve(const std::filesystem::path& workdir, const std::string& name) {
  const std::filesystem::path p(name);
  return p.is_absolute() ? p : workdir / p;
}

// Rainfall records read once per batch and shared by the runs that use them, within a
// memory budget: beyond it a record is read again when its run comes.
class RainfallCache {
 public:
  explicit RainfallCache(double units) : units_(units) {}

  std::shared_ptr<const Matrix> get(const std::string& path, std::size_t records) {
    const auto key = std::make_pair(path, records);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto m = read_rainfall(path, records, units_);
    const std::size_t bytes = m->values.size() * sizeof(double);
    if (bytes_ + bytes <= kBudgetBytes) {
      cache_.emplace(key, m);
      bytes_ += bytes;
    }
    return m;
  }

 private:
  static constexpr std::size_t kBudgetBytes = std::size_t{256} << 20;
  double units_;
  std::map<std::pair<std::string, std::size_t>, std::shared_ptr<const Matrix>> cache_;
  std::size_t bytes_ = 0;
};

struct PreparedRun {
  std::string rainfall_path;
  std::size_t records = 0;
};

ModelInputs model_inputs(const Matrix& VarMtrx, std::size_t row, double units,
                         std::shared_ptr<const Matrix> nprecip) {
  auto v = [&](std::size_t col) { return VarMtrx(row, col - 1); };
  const AreaFactors f = area_factors(units);
  ModelInputs in;
  in.nprecip = std::move(nprecip);
  in.Sd = kSd;
  in.rundays = v(1);
  in.avet = v(2);
  in.Summary = 0;
  in.Record = 0;
  in.dmin = v(3);
  in.Srz = v(4);
  in.St = v(5);
  in.Rsoilnumber = kRsoilnumber;
  in.Ssoilnumber = kSsoilnumber;
  in.Nsoilnumber = v(6);
  in.Krz = kKrz;
  in.Kst = kKst;
  in.Kcz = v(7);
  in.Urate = v(8);
  in.CN = v(9);
  in.EIA = v(10);
  const double Rd = v(11);
  in.TribA = f.C2 * kTributaryArea;
  in.Arg = Rd / 100 * kTributaryArea * f.C1;
  return in;
}

SummaryRow summary_row(const ModelInputs& in, double Rd, const ModelResults& r) {
  const double StayDpth = r.Dprecip - r.Drunoff - r.Dudrain;
  return {in.dmin,    in.Srz,    in.St,      in.Nsoilnumber, in.Kcz,    in.Urate,
          in.CN,      in.EIA,    Rd,         r.Dprecip,      r.Drunon,  r.Drunoff,
          r.Devap,    r.Drecharge, r.Dudrain, StayDpth,      r.tctpmax, r.inot};
}

}  // namespace

BatchResult run_batch(const BatchSettings& settings, const BatchProgress& progress) {
  const double unit = settings.units;
  const std::filesystem::path outname =
      resolve(settings.workdir, concat_file_name({settings.output, kFileExt}));
  const std::string varfile =
      resolve(settings.workdir, concat_file_name({settings.input, kFileExt})).string();

  const RunDefinition def = read_run_definition(varfile);
  const std::size_t runs = def.runs;

  // Everything that can fail before the runs fails now, so no computed run is lost.
  RainfallCache rainfall(unit);
  std::vector<PreparedRun> prepared(runs);
  for (std::size_t i = 0; i < runs; ++i) {
    const int run = static_cast<int>(i + 1);
    PreparedRun& p = prepared[i];
    p.rainfall_path = resolve(settings.workdir, concat_file_name({def.stems[i], kFileExt})).string();
    try {
      p.records = rainfall_records_needed(def.VarMtrx(i, 0));
      if (!std::filesystem::exists(p.rainfall_path)) {
        throw Error("File not found. (the rainfall stem '" + def.stems[i] + "' is element " +
                        std::to_string(def.stem_element[i]) +
                        " of the run-definition file read as tab-separated texts)",
                    p.rainfall_path);
      }
      rainfall.get(p.rainfall_path, p.records);
    } catch (const Error& e) {
      throw e.in_run(run);
    }
  }
  PendingSummary summary(outname);

  BatchResult result;
  result.stems = def.stems;
  result.rows.assign(runs, SummaryRow{});
  ModelEnvironment env;
  env.soils_table = (settings.workdir / "soilsQAV.txt").string();
  env.echo = settings.echo;
  for (std::size_t i = 0; i < runs; ++i) {
    const int run = static_cast<int>(i + 1);
    try {
      ModelInputs in = model_inputs(def.VarMtrx, i, unit,
                                    rainfall.get(prepared[i].rainfall_path, prepared[i].records));
      in.outpre = settings.output;
      if (settings.details) {
        in.Summary = 1;
        in.Record = 1;
        in.outpre =
            resolve(settings.workdir, concat_file_name({settings.output, "_", std::to_string(run)}))
                .string();
      }
      const ModelResults r = unit == 1 ? pondara(in, env) : pondara_us(in, env);
      result.rows[i] = summary_row(in, def.VarMtrx(i, 10), r);
    } catch (const Error& e) {
      throw e.in_run(run);
    }
    if (progress) progress(i + 1, runs);
  }

  summary.commit(result.rows, result.stems);
  result.summary_path = outname;
  return result;
}

}  // namespace pondara
