// What the pages of the tuning program reach through the main dialog: the chart, the plot-source buttons
// and the gain page's Apply button.
#pragma once

namespace ro730::chart {
class Chart;
}

namespace ro730::tuner {

class TuningHost {
 public:
  virtual ~TuningHost() = default;
  virtual chart::Chart& TuningChart() = 0;
  // Whether the plot-source button of element 0 ("Logic"), 1 ("Encoder") or 2 ("position") is down.
  virtual bool PlotSourceDown(int element) const = 0;
  virtual void DisablePlotButtons() = 0;
  virtual void EnablePlotButtons() = 0;
  virtual void EnableApply(bool on) = 0;
};

}  // namespace ro730::tuner
