// Checks a bridge device token with jose: `verify-token.mjs TOKEN PUBLIC_KEY` (the key as
// unpadded URL-safe base64). Prints the header and claims as JSON, or "refused: " and the reason.
import { importJWK, jwtVerify } from 'jose';

const [token, publicKey] = process.argv.slice(2);
try {
  const key = await importJWK({ kty: 'OKP', crv: 'Ed25519', x: publicKey }, 'EdDSA');
  const { payload, protectedHeader } = await jwtVerify(token, key, { algorithms: ['EdDSA'] });
  console.log(JSON.stringify({ header: protectedHeader, claims: payload }));
} catch (error) {
  console.log(`refused: ${error.code ?? error.message}`);
}
