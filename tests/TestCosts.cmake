# Read by ctest, by the folder of each test program after its tests: the longest tests and
# about how many seconds each takes on a loaded two-core machine, so that ctest starts them
# first. It orders by its own timings once it has them (build/Testing); a fresh build folder
# (CI's) has none and would start them in the order they are listed, and one of them started
# last runs on alone while the other cores idle. A test named here that a folder doesn't hold
# is passed over; a test left out just starts in its place.
set_tests_properties(WebBuild.TheSampleSiteItsLinksAndItsSearch PROPERTIES COST 73)
set_tests_properties(WebSite.FitsAPhoneAndADeskInLightAndDark PROPERTIES COST 60)
set_tests_properties(HtmlFamilyBuild.AnOutsideWrittenProjectKeepsItsTablesCharactersAndKeywords PROPERTIES COST 42)
set_tests_properties(WebTemplate.KnownWordsAreFoundAsCountedAndTheIndexIsTheSameTwice PROPERTIES COST 35)
set_tests_properties(LargeReport.SigintOrSigtermStopsABuildAtEachStep PROPERTIES COST 33)
set_tests_properties(SampleReports.PdfDocxAndRtfAgreeAndKeepTheirLayout PROPERTIES COST 31)
set_tests_properties(LargeReport.WordAndPdfOfTwoThousandFiveHundredTopicsComplete PROPERTIES COST 25)
set_tests_properties(HtmlFamilyBuild.HostileHelpIdsAndNamesOfTheBuildsFilesInEveryKind PROPERTIES COST 24)
set_tests_properties(HtmlFamilyBuild.LinksToAUrlTopicLeadToItsAddress PROPERTIES COST 24)
set_tests_properties(WebSite.TheSearchFindsWhatReadersTypeInAProjectOf300Topics PROPERTIES COST 21)
set_tests_properties(BuiltManual.ItsSearchFindsTheTopicsOfAWord PROPERTIES COST 21)
set_tests_properties(KindleBuild.CalibreMakesABookWithTheProjectsTitle PROPERTIES COST 21)
set_tests_properties(CrossTool.BooksOfOutsideToolsImportWholeWithTheirLinksAndPictures PROPERTIES COST 20)
set_tests_properties(WebSite.TheSearchFindsWhatReadersTypeInTheSample PROPERTIES COST 20)
set_tests_properties(ChmImport.LargeChmsImportWhole PROPERTIES COST 20)
set_tests_properties(OfficeConversions.TwoAtOnceBothGetTheirs PROPERTIES COST 20)
set_tests_properties(BuiltManual.ThreePagesInChromium PROPERTIES COST 18)
set_tests_properties(WebSite.ADarkScreenKeepsTheColoursAnAuthorGaveMeaningTo PROPERTIES COST 15)
set_tests_properties(EpubBuild.TheSampleBookPassesEpubCheckWithMimetypeFirstAndStored PROPERTIES COST 18)
set_tests_properties(EpubBuild.APngCoverBecomesAJpegBesideTheItemsOwnBytes PROPERTIES COST 18)
set_tests_properties(WebBuild.AQuoteInAHelpIdKeepsTheIndexLoading PROPERTIES COST 17)
set_tests_properties(EpubBuild.ARebuildPacksOnlyWhatItProduced PROPERTIES COST 16)
set_tests_properties(ChmBuild.TheSampleCompilesToAChmThatChmlibReads PROPERTIES COST 16)
set_tests_properties(JsEncode.JavaScriptReadsBothEncodingsBack PROPERTIES COST 15)
set_tests_properties(RichPagesBuild.TheSampleSiteHasItsTablesAndHeadings PROPERTIES COST 15)
set_tests_properties(PdfWriterSettings.Table PROPERTIES COST 14)
set_tests_properties(WordBuild.FlagsOfHeadersAndFootersInDocxAndRtfAsLibreOfficeShowsThem PROPERTIES COST 12)
set_tests_properties(RemoteServer.AChangeSavedByAnotherClientAppearsAfterTheNextRefresh PROPERTIES COST 12)
