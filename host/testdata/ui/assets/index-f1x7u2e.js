// Stand-in front end: shows that the module ran and keeps the events it receives.
window.tarvikEvents = [];
window.addEventListener("tarvik:event", (e) => window.tarvikEvents.push(e.detail));
document.getElementById("root").textContent = "Tarvik listo";
window.tarvikModuleRan = true;
// Like the real front end, ask the core for something as soon as the page runs.
window.webkit?.messageHandlers?.tarvik?.postMessage(JSON.stringify({ cmd: "app.info" }));
