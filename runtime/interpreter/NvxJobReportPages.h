#pragma once
// What a report job's data loops ask of the run that drives the report's
// pages and groups (runtime/compiler/NvxJobReportRun.h): the deferred page
// start of HE, a new page per record in letter mode, the group check before
// each record of the main loop, and the group footer after it.

class INvxJobReportPages {
public:
  virtual ~INvxJobReportPages() = default;

  // Before every record of every data loop: the page start that HE deferred.
  virtual void DeferredPageStart() = 0;
  // Before every record of the job's main loop (letter pages, group check).
  virtual void BeforeMainRecord() = 0;
  // After a main loop that ended without error (group footer, last group).
  virtual void AfterMainLoop() = 0;
};
