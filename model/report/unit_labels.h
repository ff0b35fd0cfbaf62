#pragma once
// What the metric model and its US customary twin print differently in the per-run report
// and the time-series file: a handful of labels and the factors from the model's own
// units. Everything else in the two files is shared text.
//
// The metric factors are 1, and a product with 1 is exact, so the metric files print the
// model's values untouched.

#include "model/units.h"

namespace pondara {

struct ReportUnits {
  // Factors from the model's units to the printed ones.
  double length;          // cm -> cm | in (depths, heads, rates per hour)
  double facility_area;   // m2 -> m2 | ft2
  double tributary_area;  // m2 -> m2 | acres
  double volume;          // m3 -> m3 | acre-feet
  double diameter_scale;  // m -> mm | cm (the length factor follows)

  // Report lines whose text differs.
  const char* facility_area_line;
  const char* tributary_area_line;
  const char* layer_heading;
  const char* suction_head_line;
  const char* underdrain_flow_line;
  const char* underdrain_diameter_line;
  const char* balance_heading;
  const char* basin_stayon_line;
  const char* total_stayon_line;  // null: the variant has no such line
  const char* vinsoil_line;
  const char* vrecharge_line;
  const char* dvsfce_line;
  const char* dvs2_line;

  // The unit system whose units the time-series file's header names; the header's titles
  // are the output schema's (model/output_fields.h, hourly_header_line).
  UnitSystem system;
};

inline constexpr ReportUnits kMetricReportUnits{
    1.0,
    1.0,
    1.0,
    1.0,
    1000.0,
    R"(Facility Area (m2)=\t %g\n)",
    R"(Trib. Area (m2)=\t %g\n)",
    R"(LAYER       \t DEPTH (cm)  \t Ksat (cm/hr)\t TEXTURE     \n)",
    R"(\nInit. Cond.: suction head (cm)=\t %5.0f\n)",
    R"(Max. Underdrain flow (cm/hr)=\t %5.0f\n)",
    R"(Underdrain diam (mm)=\t %5.0f\n)",
    R"(           \t Volume(m3) \t Depth (cm)\t %%of Inflow \n)",
    R"(Basin Stayon(cm)\t\t %9.2f\n\n)",
    nullptr,
    R"(Vinsoil (m3)=\t %e\n)",
    R"(Vrecharg1 (m3)=\t %e\n)",
    R"(dVsfce (m3)=\t %e\n)",
    R"(dVs2 (m3)= %e\n)",
    UnitSystem::SI,
};

inline constexpr ReportUnits kUsReportUnits{
    UnitTable::in_per_cm,
    UnitTable::ft2_per_m2,
    UnitTable::acres_per_m2,
    UnitTable::acre_ft_per_m3,
    100.0,
    R"(Facility Area (sf)=\t %g\n)",
    R"(Trib. Area (AC)=\t %g\n)",
    R"(LAYER       \t DEPTH (in)  \t Ksat (in/hr)\t TEXTURE     \n)",
    R"(\nInit. Cond.: suction head (in)=\t %5.0f\n)",
    R"(Max. Underdrain flow (in/hr)=\t %5.3f\n)",
    R"(Underdrain diam (in)=\t %5.3f\n)",
    R"(           \t Volume(ac-ft) \t Depth (in)\t %%of Inflow \n)",
    // The blank line that closes the metric stay-on line moves below the total stay-on.
    R"(Basin Stayon(in)\t\t %9.2f\n)",
    R"(Total Stayon(in)\t\t %9.2f\n\n)",
    R"(Vinsoil (ac-ft)=\t %e\n)",
    R"(Vrecharg1 (ac-ft)=\t %e\n)",
    R"(dVsfce (ac-ft)=\t %e\n)",
    R"(dVs2 (ac-ft)= %e\n)",
    UnitSystem::US,
};

}  // namespace pondara
