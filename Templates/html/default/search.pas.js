<%
// The search index the topic pages fed while index.pas.html ran.
MlrGeneratorInfo.CurrentFile := 'search.js';
Write(MlrJsSearchEngine.GetJsData);
%>