// jsdom's Blob has no arrayBuffer(); browsers do. Tests that hash files read
// them through FileReader instead.
if (typeof Blob.prototype.arrayBuffer !== "function") {
  Object.defineProperty(Blob.prototype, "arrayBuffer", {
    configurable: true,
    writable: true,
    value(this: Blob): Promise<ArrayBuffer> {
      return new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => {
          // Copy into Node's realm (Buffer), whose Web Crypto rejects jsdom's buffers.
          const copy = Buffer.from(new Uint8Array(reader.result as ArrayBuffer));
          resolve(copy.buffer.slice(copy.byteOffset, copy.byteOffset + copy.length) as ArrayBuffer);
        };
        reader.onerror = () => reject(reader.error ?? new Error("read failed"));
        reader.readAsArrayBuffer(this);
      });
    },
  });
}
