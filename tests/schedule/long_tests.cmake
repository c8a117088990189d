# The tests that take longest under the sanitizers (some ten seconds or
# more on a quiet machine, minutes beside other work). A parallel run starts
# them first: in the order the tests are made, some would start last, and
# the run would wait for them with the other cores idle. ctest orders by
# COST until it has times of its own; a name not found is passed over.
set_tests_properties(
  # The core's, each a case of its own
  WholeDatabaseDerived.SettingsChangeSameAsPerRecord
  WholeDatabaseDerived.BoxSizeAloneSameAsDisplayTexts
  XmlParse.SlicesReadAsOneParser
  FullChartLayoutAgain.OtherBoxSizesGiveTheLayoutOfAFreshBuild
  MergeSaveFaults.KilledAtEveryCallLeavesTheDatabaseWhole
  MergeSaveFaults.EveryFailedCallIsReportedAsTheDiskHasIt
  SiteFaults.KilledBeforeEachFileCall
  SiteFaults.EachFileCallFailedOnceAndForGood
  StorySaveFaults.EachFileCallFailedOnceAndForGood
  StorySaveFaults.KilledBeforeEachFileCall
  PersonCommitRandom.EditSequencesKeepTheFamilySound
  FamilyChild.TwoHundredKilledWritersLeaveNoTemporaryFile
  FamilyKill.KilledSavesAndClosesLeaveAWholeDatabase
  FamilyKill.KilledPersonOperationsLeaveASoundDatabase
  MmfilesStore.StoriesWithManyOpenTagsAreTidiedInOnePass
  XmlKeptIndexFill.ManyMembersOnThreadsAsOnOne
  XmlFiles.TextWrittenAsItIsMadeIsTheTextInMemory
  ExportWriterTest.ManyThreadsWriteWhatOneWrites
  LifespanTest.ManyThreadsEstimateAndSortAsOneDoes
  CompressContainer.RoundTripsAndChoosesTheMethod
  ChartGraphSlices.ManyThreadsBuildTheIndexOneThreadBuilds
  OpeningRepairs.ManyDamagedPersonsComeOutSound
  IdTableRecords.SameTableOnOneThreadAsOnMany
  PublishSiteTest.PagesOfManyProcessesAreTheSame
  # The window test programs of many cases each
  qv_person_window_tests
  qv_find_check_windows_tests
  qv_site_browser_tests
  qv_shell_ui_tests
  qv_menu_keys_tests
  PROPERTIES COST 60)
