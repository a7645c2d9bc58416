<%
// The search index the topic pages fed while index.pas.html ran: whole as search.js, and
// in the compact form the search page reads (the same data; a large site's array form
// takes the browser seconds to read).
MlrGeneratorInfo.CurrentFile := 'search.js';
Write(MlrJsSearchEngine.GetJsData);
MlrGeneratorInfo.CurrentFile := 'search-index.js';
Write(MlrJsSearchEngine.GetCompactJsData);
%>
