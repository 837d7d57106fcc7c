const load=()=>import("./index-dialog.js");document.getElementById("root").textContent="fixture";
