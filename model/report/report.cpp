#include "model/report/report.h"

#include <initializer_list>
#include <vector>

#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/formatted_output.h"

namespace pondara {
namespace {

// Collects the report's formatted writes in order; a line may take several writes.
class ReportText {
 public:
  void put(std::string_view format) { text_ += format_values(format, {}); }
  void put(std::string_view format, std::initializer_list<double> values) {
    text_ += format_values(format, values);
  }
  void put_text(std::string_view format, std::string_view value) {
    text_ += format_values(format, std::vector<FormatArg>{value});
  }
  // A list without episodes still prints its initial row [0, 0].
  void put_episodes(const std::vector<Episode>& list) {
    constexpr std::string_view row = R"(%6.1f\t %6.1f\n)";
    if (list.empty()) {
      put(row, {0.0, 0.0});
      return;
    }
    for (const Episode& e : list) put(row, {e.end, e.duration});
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// One row of the water-balance table: volume, depth, percentage of inflow.
void balance_row(ReportText& r, std::string_view label, double volume, double depth,
                 double percent) {
  r.put(std::string(label) + R"(\t %10.2f \t)", {volume});
  r.put(R"( %9.2f \t)", {depth});
  r.put(R"( %9.2f \n)", {percent});
}

}  // namespace

std::string report_file_name(std::string_view outpre) { return concat_file_name({outpre, ".txt"}); }

std::string report_text(const RunDetails& run, std::string_view outpre, const ReportUnits& u,
                        std::string_view date) {
  const Design& in = run.design;
  const RunSetup& s = run.setup;
  const SoilLayers& L = s.layers;
  const Forcing& fc = run.forcing;
  const LoopOutcome& lp = run.loop;
  const Totals& T = run.totals;
  const Survivability& sv = lp.surv;
  const double len = u.length;
  const double vol = u.volume;

  ReportText r;
  r.put(R"(PONDARA 2.X\n)");
  r.put_text(R"(Date:\t %s\n)", date);
  r.put_text(R"(Output File:\t %s\n)", report_file_name(outpre));
  // The loop leaves n one past the last step; the line counts the steps themselves.
  r.put(R"(Number of time steps=\t %-4.0f\n)", {static_cast<double>(lp.n) - 1});
  r.put(R"(CPU elapsed time (s)=\t %-10.0f\n\n)", {T.ttcpu});

  r.put(R"(INPUT TERMS\n)");
  r.put(R"(%%Impervious=\t %g\n)", {in.EIA});
  r.put(R"(Pervious CN=\t %g\n)", {in.CN});
  r.put(u.facility_area_line, {in.Arg * u.facility_area});
  r.put(u.tributary_area_line, {in.TribA * u.tributary_area});
  r.put(R"(RATIOimp2rg=\t %g\n)", {s.Ri});
  r.put(R"(RATIOperv2rg=\t %g\n\n)", {s.Rp});

  r.put(u.layer_heading);
  r.put(R"(Depression  \t     %g      \t     ---      \t   ---       \n)", {in.dmin * len});
  r.put(R"(Root Zone   \t     %g      \t)", {L.thick[0] * len});
  r.put(R"(    %4.2f    \t)", {L.KSAT[0] * len});
  r.put(R"(    %g      \n)", {in.Rsoilnumber});
  r.put(R"(Storage     \t     %g      \t)", {L.thick[1] * len});
  r.put(R"(    %4.2f     \t)", {L.KSAT[1] * len});
  r.put(R"(    %g      \n)", {in.Ssoilnumber});
  r.put(R"(Native      \t     ---     \t     %4.2f   \t)", {L.KSAT[2] * len});
  r.put(R"(    %g      \n)", {in.Nsoilnumber});
  r.put(u.suction_head_line, {s.hin * len});
  // The label promises the design rate in cm/hr; Umax holds it as a flow in m3/s.
  const double Urate = s.Umax * 3600 / in.Arg * 100;
  r.put(u.underdrain_flow_line, {Urate * len});
  r.put(u.underdrain_diameter_line, {s.udiam * u.diameter_scale * len});

  r.put(R"(\nWATER BALANCE TERMS\n\n)");
  r.put(u.balance_heading);
  balance_row(r, "Inflow     ", lp.V_inp * vol, T.Drunon * len, 100 * T.Drunon / T.Drunon);
  balance_row(r, "Runoff     ", lp.V_roff * vol, T.Drunoff * len, 100 * T.Drunoff / T.Drunon);
  balance_row(r, "Recharge   ", T.V_rech * vol, T.Drecharge * len, 100 * T.Drecharge / T.Drunon);
  balance_row(r, "Evaporation", lp.V_et * vol, T.Devap * len, 100 * T.Devap / T.Drunon);
  balance_row(r, "Underdrain ", lp.V_ud * vol, T.Dudrain * len, 100 * T.Dudrain / T.Drunon);
  balance_row(r, "Storage    ", T.DSSW * vol, T.Dstore * len, 100 * T.Dstore / T.Drunon);
  r.put(R"(Infiltrated\t %10.2f \n)", {lp.V_inf * vol});
  r.put(R"(Precip.    \t            \t %9.2f\n)", {fc.Dprecip * len});
  // Vimp and Vperv are depths over the facility; the volume column wants m3.
  const double Vimp_m3 = fc.Vimp / 100 * in.Arg;
  const double Vperv_m3 = fc.Vperv / 100 * in.Arg;
  balance_row(r, "Imp. Inflow", Vimp_m3 * vol, fc.Dimp * len, Vimp_m3 / lp.V_inp * 100);
  balance_row(r, "Perv.Inflow", Vperv_m3 * vol, fc.Dperv * len, Vperv_m3 / lp.V_inp * 100);
  r.put(u.basin_stayon_line, {fc.Dbasin * len});
  if (u.total_stayon_line != nullptr) {
    r.put(u.total_stayon_line, {((fc.Dprecip - T.Dudrain) - T.Drunoff) * len});
  }

  r.put(R"(Mass Balance Checks:\n)");
  r.put(R"(Vinsoil=input-roff-dvh\n)");
  r.put(u.vinsoil_line, {T.Vinsoil * vol});
  r.put(R"(Vinf difference (%%)=\t %4.1f\n)", {T.infdiff});
  r.put(R"(Vrecharg1=inf-et-dsws\n)");
  r.put(u.vrecharge_line, {T.Vr * vol});
  r.put(R"(Vrech difference (%%)=\t %4.1f\n)", {T.gwrdiff});
  r.put(R"(dVsoil=inf-rech-et\n)");
  r.put(R"(dVsoil=\t %e\n)", {T.dVsoil * vol});
  r.put(u.dvsfce_line, {T.dVsfce * vol});
  r.put(R"(dVs2=input-roff-inf\n)");
  r.put(u.dvs2_line, {T.dVs * vol});

  r.put(R"(\nPLANT SURVIVABILITY TERMS\n)");
  r.put(R"(total time ponded (h)=\t %5.1f\n)", {sv.ponded.total});
  r.put(R"(max time ponded (h)=\t %5.1f\n)", {sv.ponded.longest});
  r.put(R"(total time RZ saturated (h)=\t %5.1f\n)", {sv.rz_saturated.total});
  r.put(R"(total time RZ at wilting point (h)=\t %5.1f\n)", {sv.rz_wilting.total});
  r.put(R"(total time TZ saturated (h)=\t %5.1f\n)", {sv.tz_saturated.total});
  r.put(R"(max time RZ saturated (h)=\t %5.1f\n)", {sv.rz_saturated.longest});
  r.put(R"(max time RZ at wilting point (h)=\t %5.1f\n)", {sv.rz_wilting.longest});
  r.put(R"(max time TZ saturated (h)=\t %5.1f\n)", {sv.tz_saturated.longest});
  r.put(R"(near saturated times for simulation=\t %6.0f\n)", {sv.rz_saturated.count()});
  r.put_episodes(sv.rz_saturated.list);
  r.put(R"(wilting point times for simulation=\t %6.0f\n)", {sv.rz_wilting.count()});
  r.put_episodes(sv.rz_wilting.list);
  r.put(R"(ponded times for simulation=\t %6.0f\n)", {sv.ponded.count()});
  r.put_episodes(sv.ponded.list);
  r.put(R"(overflow times for simulation=\t %6.0f\n)", {sv.overflow.count()});
  r.put_episodes(sv.overflow.list);
  return r.take();
}

void write_report(const RunDetails& run, std::string_view outpre, const ReportUnits& units) {
  TextFile file(report_file_name(outpre));
  file.write_raw(report_text(run, outpre, units, current_date_text()));
  file.close();
}

}  // namespace pondara
